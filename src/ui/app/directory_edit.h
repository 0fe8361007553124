#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace zelvan {

// A text field for a folder (or a file) with a button that opens the browser. The text
// keeps the letter case as typed: folder names on this system depend on it.
class DirectoryEdit : public QWidget {
    Q_OBJECT
  public:
    explicit DirectoryEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }

    // The button chooses a file matching the filter ("Ключі (*.pub)") instead of a folder.
    void chooseFiles(const QString& filter);

  private:
    void browse();

    QLineEdit* edit_;
    QToolButton* button_;
    QString fileFilter_;  // empty: a folder is chosen
};

}  // namespace zelvan
