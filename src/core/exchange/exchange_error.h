#pragma once

#include "core/base/error.h"

namespace zelvan {

// An exchange that could not be made; the message says why. Nothing was changed unless
// the message says otherwise.
class ExchangeError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

}  // namespace zelvan
