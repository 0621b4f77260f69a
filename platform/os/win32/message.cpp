// The system's texts for its codes (system_text.h), as the core reads them.
// os.h first: the system header defines the error codes as macros.
#include "os.h"
#include "system_code.h"

#include "system_text.h"

namespace os {

std::string SystemMessage(DWORD code) {
    return win32::SystemMessageText(code);
}

SystemCode WindowsCode(unsigned long number, const char* name) {
    SystemCode code;
    code.number = static_cast<long>(number);
    code.name = name != nullptr ? name : "";
    code.text = win32::SystemText(number);
    return code;
}

}  // namespace os
