// Where a writer's bytes go, a piece at a time.
#pragma once

#include <functional>
#include <string_view>

#include "preview/model/failure.h"

namespace lumvar::preview {

using ByteSink = std::function<Result<Done>(std::string_view bytes)>;

}  // namespace lumvar::preview
