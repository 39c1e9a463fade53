#include "firmware/payload_layout.h"

#include <string>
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

std::vector<PayloadFile> FilesUsedBy(PayloadChild child, bool windows64) {
  std::vector<PayloadFile> used;
  for (const PayloadFile& file : PayloadFiles(windows64)) {
    const std::wstring type = file.resourceType;
    const bool container = type == L"FLS";
    bool wanted = false;
    switch (child) {
      case PayloadChild::ContainerTool:
        wanted = container || file.resourceId == 150;
        break;
      case PayloadChild::DriverInstaller:
        wanted = type == L"CAT" || type == L"INF" || type == L"SYS" || file.resourceId == 155 || file.resourceId == 156;
        break;
      case PayloadChild::FlashTool:
        wanted = container || type == L"DLL" || IsDownloadToolResource(file.resourceId);
        break;
    }
    if (wanted) used.push_back(file);
  }
  return used;
}

}  // namespace q760
