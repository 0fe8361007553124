#pragma once

// libcurl, libarchive, libcrypto and libxlsxwriter serve the exchange, the Word templates,
// the signatures and the spreadsheets only. They are loaded when first needed instead of
// at every start of the program: loading them, with the TLS, Kerberos, LDAP and
// compression libraries they bring, took a third of the time to the first window. Each
// room that wraps one of them keeps its table of functions (its header gives the types
// and constants); the functions are called through that table, filled here.

namespace zelvan {

// Opens a library by its name in the system's library folders (as the loader would at
// start) and finds the functions of a table; any one missing fails the whole load with a
// ZelvanError that names the library.
class LibraryLoader {
  public:
    explicit LibraryLoader(const char* soname);

    template <typename Function>
    void find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(lookUp(name));
    }

  private:
    void* lookUp(const char* name) const;
    [[noreturn]] void fail(const char* why) const;

    const char* soname_;
    void* handle_ = nullptr;  // never closed: the functions stay in use until the program ends
};

}  // namespace zelvan

// A function of a library by its own name: the name is a declarator, never an expression.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define ZELVAN_LIBRARY_FUNCTION(name) decltype(&::name) name;
// Fills a table's entry from the loader `loader` into the table `library`.
#define ZELVAN_FIND_FUNCTION(name) loader.find(library.name, #name);
