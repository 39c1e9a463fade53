#pragma once

// Shared between the stand-in shell services (the DLL) and the tests that
// read what it was asked: the accessibility property service
// (CLSID_AccPropServices) and the taskbar list (CLSID_TaskbarList), both
// in-process servers that tests register in their prefix under the real
// class IDs. Every call is one line of kJournalPath:
//
//   <call> <window> <thread> <arguments>
//
// <window>: the control ID of the window the call is about, "window" for a
// top-level one, "-" when the call names none. <thread>: "ui" when the call
// came on the thread that owns that window, "other" when not, "-" without a
// window. Calls and their arguments:
//   name           the text given for PROPID_ACC_NAME (SetHwndPropStr)
//   prop           live=<n>, control_element=<0|1>, content_element=<0|1>, or
//                  {guid}=<vt>:<value> for any other property (SetHwndProp)
//   acc_other      the method's name, for every other call of the service
//   taskbar_init   (HrInit)
//   taskbar_state  none, normal, error, paused or indeterminate
//   taskbar_value  <completed>/<total>
//   taskbar_other  the method's name, for every other call of the taskbar

namespace shellstandin {

inline constexpr wchar_t kJournalPath[] = L"C:\\shell_standin_journal.txt";
inline constexpr wchar_t kAccPropServicesClsid[] = L"{B5F8350B-0548-48B1-A6EE-88BD00B4A5E7}";
inline constexpr wchar_t kTaskbarListClsid[] = L"{56FDF344-FD6D-11D0-958A-006097C9A090}";

}  // namespace shellstandin
