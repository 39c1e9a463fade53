#pragma once

// Shared by the resource script and the code.
#define IDD_FLASHONEKEYMFC_DIALOG 102
#define IDR_MAINFRAME 159
// Pictures at 100 %, then drawn again for 150 % and 200 % (the bars and the
// footer strip are drawn by the window at any size; 161 and 163 are free).
#define IDB_HEADER 160
#define IDB_NOTICE_PICTURE 162
#define IDB_FOOTER_PICTURE 164  // the maker's name on the footer strip
#define IDB_HEADER_150 165
#define IDB_HEADER_200 166
#define IDB_NOTICE_PICTURE_150 167
#define IDB_NOTICE_PICTURE_200 168
#define IDB_FOOTER_PICTURE_150 169
#define IDB_FOOTER_PICTURE_200 170

#define IDC_STATUS_LINE 1000
#define IDC_OUTPUT_BOX 1001
#define IDC_PROGRESS 1002
#define IDC_LOG_BUTTON 1006
#define IDC_MODULE_ID 1007
#define IDC_FW_VERSION 1008
#define IDC_IMEI_HIDDEN 1009
#define IDC_FLS_MODULE_ID 1010
#define IDC_FLS_VERSION 1011
#define IDC_UPGRADE 1012
#define IDC_PROGRESS_LABEL 1013
#define IDC_IMEI 1014
#define IDC_NEXT 1015
#define IDC_CANCEL_BUTTON 1016
#define IDC_NOTICE_BOX 1017
#define IDC_SLOGAN 1018
#define IDC_NOTICE_PICTURE 1019
#define IDC_FOOTER_STRIP 1020
#define IDC_BAR_TOP 1021
#define IDC_BAR_MIDDLE 1022
#define IDC_FOOTER_PICTURE 1023
#define IDC_HEADER_PICTURE 1024
