#pragma once

#include <QString>

namespace zelvan {

// The engines a reporting database can live on.
enum class Engine { SQLite, PostgreSQL };

// What the engines spell differently, for the statements that must say it: the rest of
// the program's SQL is written once, in the words both understand.
class Dialect {
  public:
    explicit Dialect(Engine engine) : engine_(engine) {}
    Engine engine() const { return engine_; }

    // A column type of the program's schema (INTEGER, REAL, TEXT, NUMERIC, VARCHAR(n)) as
    // this engine declares it. Every type keeps its values exactly: an integer of 64 bits,
    // a real of 64 bits (the controls then give the same results on every engine), a text
    // of any length (SQLite never held a text to its declared length).
    QString columnType(const QString& declared) const;

    // The column that names a row of a table that has no key of its own.
    QString rowKey() const;
    // The type the row key is declared with where the engine does not give one itself;
    // empty where every table has it.
    QString rowKeyDefinition() const;

  private:
    Engine engine_;
};

}  // namespace zelvan
