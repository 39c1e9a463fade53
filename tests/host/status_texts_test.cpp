#include "app/run/status_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace q760 {
namespace {

std::intptr_t AsParam(const wchar_t* text) { return reinterpret_cast<std::intptr_t>(text); }

TEST(StatusTexts, OnlyTheProgramsOwnConstantsAreAccepted) {
  for (const wchar_t* text : {kStatusInitializing, kStatusNoBaseFolder, kStatusNoFlsFile, kStatusNotValidDevice,
                              kStatusCanNotOpenDevice, kStatusInstallDriver, kStatusCreatePipe,
                              kStatusCreatePipeFailed, kStatusDownloadProcessStart, kStatusRestartingModule,
                              kStatusRestartModuleSuccess, kStatusRestartModuleFail, kStatusResetNoDevice,
                              kStatusSynchronized, kStatusDownloading, kStatusDownloadSuccess,
                              kStatusDownloadFinished, kStatusVerifyDevice, kStatusRestartTimeout,
                              kStatusSendDataFail, kStatusDownloadFail, kStatusVerifyOk, kStatusVerifyFail,
                              kStatusVerifyNoDevice}) {
    EXPECT_TRUE(IsKnownStatusText(AsParam(text))) << std::string(text, text + std::wcslen(text));
  }

  // The same words elsewhere, a pointer into a text, the formats (their
  // texts live in buffers), no text and values that point nowhere.
  const std::wstring copy = kStatusCanNotOpenDevice;
  static const wchar_t kLiteralCopy[] = L"Error:No fls file found!";
  const std::intptr_t rejected[] = {
      AsParam(copy.c_str()),
      AsParam(kLiteralCopy),
      AsParam(kStatusNoFlsFile + 1),
      AsParam(kStatusVerifyNoDevice) - 2,
      AsParam(kStatusFormatCreateProcessFailed),
      AsParam(kStatusFormatDownloadingPercent),
      0,
      1,
      -1,
      static_cast<std::intptr_t>(0xdead0000u),
  };
  for (std::intptr_t value : rejected) {
    EXPECT_FALSE(IsKnownStatusText(value)) << std::hex << value;
  }
}

}  // namespace
}  // namespace q760
