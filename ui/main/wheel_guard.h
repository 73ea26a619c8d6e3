// The mouse wheel over a drop-down, a spin box, a date or time field or a
// slider that does not have the keyboard focus scrolls the page around it
// instead of changing the value a user did not choose; with the focus the
// wheel changes it, as the arrow keys would. Such controls take the focus by
// a click or by Tab, never by the wheel.
#pragma once

namespace rkv::ui {

// From now on, in every window of the program. Once per process; later calls
// do nothing.
void InstallWheelGuard();

}  // namespace rkv::ui
