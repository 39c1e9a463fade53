#include "firmware/payload_layout.h"

#include <string_view>

namespace q760 {

std::vector<PayloadFile> PayloadFiles(bool windows64) {
  std::vector<PayloadFile> files = {
      {L"DownLoadsw.fls", L"FLS", 133},
      {L"FlsTool.exe", L"EXE", 150},
  };
  if (windows64) {
    files.insert(files.end(), {
                                  {L"DownloadTool.dll", L"DLL", 130},
                                  {L"DownloadTool.exe", L"EXE", 131},
                                  {L"flashusb.cat", L"CAT", 138},
                                  {L"FlashUSB.inf", L"INF", 139},
                                  {L"FlashUsb.sys", L"SYS", 140},
                                  {L"dpinst.exe", L"EXE", 155},
                              });
  } else {
    files.insert(files.end(), {
                                  {L"DownloadTool.dll", L"DLL", 154},
                                  {L"DownloadTool.exe", L"EXE", 153},
                                  {L"flashusb.cat", L"CAT", 142},
                                  {L"flashusb.inf", L"INF", 143},
                                  {L"flashusb.sys", L"SYS", 144},
                                  {L"dpinst.exe", L"EXE", 156},
                              });
  }
  return files;
}

PayloadFile CarriedDriverInf(bool windows64) {
  for (const PayloadFile& file : PayloadFiles(windows64)) {
    if (std::wstring_view(file.resourceType) == L"INF") return file;
  }
  return PayloadFile{L"", L"INF", 0};
}

}  // namespace q760
