#include "platform.h"

namespace plat {
Desktop::~Desktop() = default;
}
