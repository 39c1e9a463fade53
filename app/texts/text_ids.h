#pragma once

// The IDs of the string table (resources/texts_*.rc), shared by the resource
// script and the code. Every text a person reads in the window, in the
// program's message boxes and in the notices is one of these; the code never
// spells a window text itself. Log lines are not here: they stay in the code
// and stay English, whatever language the window speaks.
//
// A text with "%1" (and "%2", "%3") is a pattern; FillIn puts the values in.
// app/texts/text_catalog.h lists which texts each control can show.

// Labels and buttons of the main window (what the template shows first).
#define IDS_SLOGAN 2000                 // "Module firmware update"
#define IDS_SLOGAN_UP_TO_DATE 2001      // "Your module, up to date."
#define IDS_PROGRESS_LABEL 2002         // "Progress"
#define IDS_LOG_BUTTON 2003             // "Log"
#define IDS_UPGRADE_BUTTON 2004         // "Upgrade"
#define IDS_NEXT_BUTTON 2005            // "Next"
#define IDS_CANCEL_BUTTON 2006          // "Cancel"
#define IDS_MODULE_ID_EMPTY 2007        // "ModuleID"
#define IDS_FW_VERSION_EMPTY 2008       // "FwVersion"
#define IDS_FLS_MODULE_ID_EMPTY 2009    // "FlsModuleID"
#define IDS_FLS_VERSION_EMPTY 2010      // "FlsVersion"
#define IDS_IMEI_HIDDEN_EMPTY 2011      // "IMEI"
#define IDS_IMEI_EMPTY 2012             // "IMEI:"

// The identity lines: patterns with the value as %1.
#define IDS_MODULE_ID_LINE 2016         // "ModuleID:   %1"
#define IDS_FW_VERSION_LINE 2017        // "FWVersion: %1"
#define IDS_IMEI_LINE 2018              // "IMEI:   %1"
#define IDS_FLS_MODULE_ID_LINE 2019     // "FlsModuleID: %1"
#define IDS_FLS_VERSION_LINE 2020       // "FlsVersion:   %1"
#define IDS_UNKNOWN 2021                // "unknown"
#define IDS_UNKNOWN_DOWNLOAD_MODE 2022  // "unknown (download mode)"

// The status line.
#define IDS_STATUS_INITIALIZING 2100
#define IDS_STATUS_NO_BASE_FOLDER 2101
#define IDS_STATUS_NO_CARRIED_VERSION 2102
#define IDS_STATUS_NO_FLS_FILE 2103
#define IDS_STATUS_NOT_VALID_DEVICE 2104
#define IDS_STATUS_CAN_NOT_OPEN_DEVICE 2105
#define IDS_STATUS_INSTALL_DRIVER 2106
#define IDS_STATUS_CREATE_PIPE 2107
#define IDS_STATUS_CREATE_PIPE_FAILED 2108
#define IDS_STATUS_PROCESS_START 2109
#define IDS_STATUS_RESTARTING_MODULE 2110
#define IDS_STATUS_RESTART_MODULE_SUCCESS 2111
#define IDS_STATUS_RESTART_MODULE_FAIL 2112
#define IDS_STATUS_RESET_NO_DEVICE 2113
#define IDS_STATUS_SYNCHRONIZED 2114
#define IDS_STATUS_DOWNLOADING 2115
#define IDS_STATUS_DOWNLOAD_SUCCESS 2116
#define IDS_STATUS_DOWNLOAD_FINISHED 2117
#define IDS_STATUS_VERIFY_DEVICE 2118
#define IDS_STATUS_RESTART_TIMEOUT 2119
#define IDS_STATUS_SEND_DATA_FAIL 2120
#define IDS_STATUS_DOWNLOAD_FAIL 2121
#define IDS_STATUS_VERIFY_OK 2122
#define IDS_STATUS_VERIFY_FAIL 2123
#define IDS_STATUS_VERIFY_NO_DEVICE 2124
// Patterns: the percentage, the error number.
#define IDS_STATUS_DOWNLOADING_PERCENT 2125     // "Downloading...%1%"
#define IDS_STATUS_TOOL_START_FAILED 2126       // "CreateProcess DownloadTool Failed:%1,Close and try again!"
// The firmware was written and verified, but the module's function did not
// come back (exit 24); the output box says more (IDS_OUTPUT_FUNCTION_NOT_BACK).
#define IDS_STATUS_FUNCTION_NOT_BACK 2127

// The output box: the program's own note above the flash tool's output.
#define IDS_OUTPUT_TRIMMED 2140
// What to do when the module's function did not come back after the update.
#define IDS_OUTPUT_FUNCTION_NOT_BACK 2141

// The notice box.
#define IDS_NOTICE_WARNING 2200
#define IDS_NOTICE_AC_POWER 2201
#define IDS_NOTICE_RECOVERY 2202
// Pattern: %1 the version before (or IDS_UNKNOWN_VERSION), %2 the carried
// version, %3 when the update started.
#define IDS_NOTICE_INTERRUPTED 2203
#define IDS_UNKNOWN_VERSION 2204        // "an unknown version"
// The battery holds less than the update needs (the AC check's threshold).
#define IDS_NOTICE_BATTERY_LOW 2205

// Message boxes.
#define IDS_BOX_ELEVATION_DECLINED 2300
#define IDS_BOX_HANDSHAKE_CAPTION 2301        // "MESSAGE"
#define IDS_BOX_HANDSHAKE_NO_EVENT 2302       // "open service event fail."
#define IDS_BOX_HANDSHAKE_TIMEOUT 2303        // "wait end event timeout."
#define IDS_BOX_HANDSHAKE_DONE 2304           // "wait success."

// Accessible names of controls, for screen readers.
#define IDS_NAME_OUTPUT_BOX 2400        // "Flash tool output"
#define IDS_NAME_PROGRESS 2401          // "Update progress"
#define IDS_NAME_STATUS_LINE 2402       // "Status"
#define IDS_NAME_NOTICE_BOX 2403        // "Notice"
