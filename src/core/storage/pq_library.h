#pragma once

// libpq, the PostgreSQL client library: Qt's PostgreSQL driver loads it with the first
// connection to a server; the program reaches it the same way (see
// core/os/loaded_library.h) for what the driver does not offer, the bulk copy into a table.

#include <libpq-fe.h>

#include "core/os/loaded_library.h"

namespace zelvan {

// One name a line: the list is read, not formatted.
// clang-format off
#define ZELVAN_PQ_FUNCTIONS(X) \
    X(PQexec)                  \
    X(PQresultStatus)          \
    X(PQresultErrorMessage)    \
    X(PQclear)                 \
    X(PQputCopyData)           \
    X(PQputCopyEnd)            \
    X(PQgetResult)             \
    X(PQerrorMessage)          \
    X(PQexecParams)            \
    X(PQresultErrorField)      \
    X(PQntuples)               \
    X(PQgetvalue)              \
    X(PQgetlength)             \
    X(PQgetisnull)             \
    X(PQnfields)               \
    X(PQftype)
// clang-format on

struct PqLibrary {
    ZELVAN_PQ_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

// The library, loaded on the first call (once for the whole program, from any thread).
// Throws ZelvanError, saying that the library is missing, when it cannot be loaded.
const PqLibrary& pqLibrary();

}  // namespace zelvan
