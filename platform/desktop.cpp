#include "platform.h"

namespace plat {
Desktop::~Desktop() = default;

bool Desktop::async_key_down(uint32_t vk) {
    return key_down(vk);
}
} // namespace plat
