#include "settings/setting_lists.h"

namespace kv {

bool isDisplayItemCode(int code) {
    return (code >= 0 && code <= 10) || code == 12 || (code >= 101 && code <= 140);
}

} // namespace kv
