// Control ids of dialog 102, the main window: its status lists, its bottom
// row and the addresses of the module.
#pragma once

namespace rkv::ui {

enum MainDialogControl : int {
    IDC_LIST_DI = 1007,
    IDC_LIST_AIN = 1008,
    IDC_LIST_AOUT = 1013,
    IDC_USB_COMMAND = 1009,
    IDC_GOOD_ANSWERS = 1010,
    IDC_ERRORS = 1011,
    IDC_MODULE_TIME = 1035,
    IDC_MODEL = 1097,
    IDC_FW_VERSION = 1159,
    IDC_SERIAL = 1160,
    IDC_IP = 1220,
    IDC_MASK = 1221,
    IDC_GATEWAY = 1222,
    IDC_DNS = 1223,
    IDC_MAC = 1228,
};

}  // namespace rkv::ui
