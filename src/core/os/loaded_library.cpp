#include "core/os/loaded_library.h"

#include <dlfcn.h>
#include <QString>

#include "core/base/error.h"

namespace zelvan {

LibraryLoader::LibraryLoader(const char* soname) : soname_(soname) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) fail(dlerror());
}

void* LibraryLoader::lookUp(const char* name) const {
    void* function = dlsym(handle_, name);
    if (!function) fail(dlerror());
    return function;
}

void LibraryLoader::fail(const char* why) const {
    throw ZelvanError(
        QStringLiteral("Не вдалося завантажити бібліотеку %1: %2")
            .arg(QString::fromLatin1(soname_), why ? QString::fromLocal8Bit(why) : QString()));
}

}  // namespace zelvan
