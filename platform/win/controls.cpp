// Built-in control classes.
#include "platform/win/internal/state.h"

namespace mq::platform::internal {

void RegisterBuiltinClasses() {
    WinState& st = St();
    if (st.builtins_registered) return;
    st.builtins_registered = true;
}

}  // namespace mq::platform::internal
