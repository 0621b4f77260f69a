// What window tests set up alike: the process's environment, as the
// program under test reads it, and the open window of a class.
#pragma once

#include <cstdlib>
#include <string>

#include "vcl.h"

namespace controller_test {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// The first open window of the class; null for none.
template <class Form>
Form* OpenForm() {
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* open = dynamic_cast<Form*>(form)) return open;
    return nullptr;
}

}  // namespace controller_test
