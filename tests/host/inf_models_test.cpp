#include "flashing/inf_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q760 {
namespace {

using Ids = std::vector<std::wstring>;

// Shaped like the carried flash driver's INF, with the usual variations of
// real packages: several makers, OS-version decorations, comments, quoting.
constexpr wchar_t kPackage[] =
    L"; flash-mode driver\r\n"
    L"[Version]\r\n"
    L"Signature=\"$Windows NT$\"\r\n"
    L"Class=USB\r\n"
    L"[Manufacturer]\r\n"
    L"%MakerName%=IMC_FLASH,NTamd64,NTx86,NTamd64.10.0 ; two amd64 sections\r\n"
    L"%Other%=Second, NTARM64\r\n"
    L"\r\n"
    L"[IMC_FLASH.NTamd64]\r\n"
    L"%DeviceDesc%=FlashUsb_Install,USB\\VID_7E3A&PID_0F10,USB\\Class_FF\r\n"
    L"[imc_flash.ntamd64.10.0]\r\n"
    L"%DeviceDesc%=FlashUsb_Install, USB\\VID_7E3A&PID_0F11 \r\n"
    L"\"Loader; new\"=FlashUsb_Install,usb\\vid_7e3a&pid_0f10 ; the first one again, other case\r\n"
    L"[IMC_FLASH.NTx86]\r\n"
    L"%DeviceDesc%=FlashUsb_Install,USB\\VID_7E3A&PID_0F10\r\n"
    L"%DeviceDesc%=FlashUsb_Install,%LegacyId%\r\n"
    L"[Second.NTarm64]\r\n"
    L"Desc=Install,USB\\VID_7E3A&PID_0FA4\r\n"
    L"[IMC_FLASH]\r\n"
    L"Desc=Install,USB\\VID_7E3A&PID_0FFF\r\n"
    L"[Strings]\r\n"
    L"MakerName=\"Corvane Flash Loader\"\r\n"
    L"DeviceDesc=\"Corvane Q760 Flash Mode\"\r\n"
    L"LegacyId=\"USB\\VID_7E3A&PID_0F0E\"\r\n";

TEST(InfHardwareIds, DecoratedModelsSectionsOfTheAskedArchitectureOnly) {
  EXPECT_EQ(InfHardwareIds(kPackage, L"amd64"), (Ids{L"USB\\VID_7E3A&PID_0F10", L"USB\\VID_7E3A&PID_0F11"}));
  EXPECT_EQ(InfHardwareIds(kPackage, L"AMD64"), InfHardwareIds(kPackage, L"amd64"));
  // x86 has a decorated section, so the undecorated one does not count.
  EXPECT_EQ(InfHardwareIds(kPackage, L"x86"), (Ids{L"USB\\VID_7E3A&PID_0F10", L"USB\\VID_7E3A&PID_0F0E"}));
  EXPECT_EQ(InfHardwareIds(kPackage, L"arm64"), (Ids{L"USB\\VID_7E3A&PID_0FA4"}));
  EXPECT_EQ(InfHardwareIds(kPackage, L"ia64"), Ids{});
  EXPECT_EQ(InfHardwareIds(kPackage, L""), Ids{});
}

// Without a decoration for the architecture, x86 takes the undecorated
// section (also for "NT" alone, which names no architecture); others none.
TEST(InfHardwareIds, UndecoratedSectionsServeX86Only) {
  struct Case {
    const wchar_t* manufacturerLine;
    Ids x86;
    Ids amd64;
  };
  const Ids plain = {L"USB\\VID_1111&PID_0001"};
  const Ids nt = {L"USB\\VID_1111&PID_0002"};
  const Case cases[] = {
      {L"%M%=Models", plain, {}},
      {L"Models", plain, {}},  // a bare maker name is its section's name
      {L"%M%=Models,NT", nt, {}},
      {L"%M%=Models,NT.6.1", {L"USB\\VID_1111&PID_0003"}, {}},
      {L"%M%=Models,NTamd64", plain, {L"USB\\VID_1111&PID_0004"}},
      {L"%M%=Models,NTamd64x", plain, {}},
      {L"%M%=Models,Win64", plain, {}},
  };
  for (const Case& c : cases) {
    const std::wstring inf = std::wstring(L"[Manufacturer]\n") + c.manufacturerLine +
                             L"\n[Models]\nA=I,USB\\VID_1111&PID_0001\n[Models.NT]\nA=I,USB\\VID_1111&PID_0002\n"
                             L"[Models.NT.6.1]\nA=I,USB\\VID_1111&PID_0003\n"
                             L"[Models.NTamd64]\nA=I,USB\\VID_1111&PID_0004\n";
    EXPECT_EQ(InfHardwareIds(inf, L"x86"), c.x86) << c.manufacturerLine;
    EXPECT_EQ(InfHardwareIds(inf, L"amd64"), c.amd64) << c.manufacturerLine;
  }
}

TEST(InfHardwareIds, LineSyntaxQuotesCommentsContinuationsAndStrings) {
  const std::wstring inf =
      L"[MANUFACTURER]\n"
      L"  %Maker% = Models , NTamd64\n"
      L"[Models.NTamd64]\n"
      L"; a comment line\n"
      L"\"A, \"\"quoted\"\"; text\" = Install, \"USB\\VID_2222&PID_0001\", USB\\Class_FF\n"
      L"B = Install, \\\n"
      L"     USB\\VID_2222&PID_0002\n"
      L"C = Install, %Id3%\n"
      L"D = Install, USB\\VID_%%2222&PID_0004\n"
      L"E = Install, %Unknown%\n"
      L"F = Install\n"       // no hardware ID
      L"G = Install, \n"     // an empty one
      L"USB\\VID_2222&PID_0009\n"  // no description: not a model line
      L"[Models.NTamd64]\n"  // the same section again adds to it
      L"H = Install,USB\\VID_2222&PID_0008\n"
      L"[Strings]\n"
      L"Id3 = \"USB\\VID_2222&PID_0003\"\n"
      L"maker = \"Maker, Inc.\"\n";
  EXPECT_EQ(InfHardwareIds(inf, L"amd64"),
            (Ids{L"USB\\VID_2222&PID_0001", L"USB\\VID_2222&PID_0002", L"USB\\VID_2222&PID_0003",
                 L"USB\\VID_%2222&PID_0004", L"%Unknown%", L"USB\\VID_2222&PID_0008"}));
}

TEST(InfHardwareIds, NothingFromTextThatIsNoInfOrHasNoModels) {
  for (const wchar_t* text : {L"", L"MZ\x90\x00\x03", L"[Manufacturer]\n", L"[Manufacturer]\n%M%=Missing,NTamd64\n",
                              L"[Models.NTamd64]\nA=I,USB\\VID_1\n", L"%M%=Models,NTamd64\n[Models.NTamd64]\nA=I,X\n",
                              L"[Manufacturer\n%M%=Models,NTamd64\n[Models.NTamd64]\nA=I,X\n"}) {
    EXPECT_EQ(InfHardwareIds(text, L"amd64"), Ids{}) << text;
  }
}

TEST(InfText, ByteOrderMarksAndEightBitText) {
  const std::string ascii = "[Manufacturer]\r\n%M%=F,NTamd64\r\n[F.NTamd64]\r\nD=I,USB\\VID_7E3A&PID_0F10\r\n";
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  for (char c : ascii) {
    utf16le += std::string{c, '\0'};
    utf16be += std::string{'\0', c};
  }
  const Ids expected = {L"USB\\VID_7E3A&PID_0F10"};
  for (const std::string& bytes : {ascii, "\xEF\xBB\xBF" + ascii, utf16le, utf16be, utf16le + "\x41"}) {
    EXPECT_EQ(InfHardwareIds(InfText(bytes), L"amd64"), expected);
  }
  EXPECT_EQ(InfText("\xE4\xB8\x80"), (std::wstring{L'\xE4', L'\xB8', L'\x80'}));
  EXPECT_EQ(InfText(""), L"");
  EXPECT_EQ(InfText("\xFF"), L"\xFF");
}

TEST(InfArchitecture, FromTheNativeProcessorArchitecture) {
  EXPECT_EQ(InfArchitecture(0), L"x86");
  EXPECT_EQ(InfArchitecture(5), L"arm");
  EXPECT_EQ(InfArchitecture(6), L"ia64");
  EXPECT_EQ(InfArchitecture(9), L"amd64");
  EXPECT_EQ(InfArchitecture(12), L"arm64");
  EXPECT_EQ(InfArchitecture(0xFFFF), L"");
  EXPECT_EQ(InfArchitecture(1), L"");
}

}  // namespace
}  // namespace q760
