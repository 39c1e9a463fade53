#include <gtest/gtest.h>

#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/user_security.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

constexpr const char* kRequestEvent = "Global\\559097A2-C322-4626-804D-A7CC422F69FF";
constexpr const char* kEndEvent = "Global\\03FD0B01-90C6-4384-8315-AFC7CC55B3A2";

// Plays the companion service's side: it owns both events, made with the
// given security (default: the creator's).
struct ServiceEvents {
  ServiceEvents(SECURITY_ATTRIBUTES* requestSecurity = nullptr, SECURITY_ATTRIBUTES* endSecurity = nullptr)
      : request(::CreateEventA(requestSecurity, FALSE, FALSE, kRequestEvent)),
        end(::CreateEventA(endSecurity, FALSE, FALSE, kEndEvent)) {}
  HANDLE request;
  HANDLE end;
  ~ServiceEvents() {
    ::CloseHandle(request);
    ::CloseHandle(end);
  }
};

void ExpectNoLogTrace() {
  // The handshake runs before the log is configured: not even its folder.
  EXPECT_FALSE(FileExists(L"C:\\CorvaneLog"));
}

TEST(StartupHandshakeE2E, ServiceAnswers) {
  ServiceEvents service;
  ASSERT_NE(service.request, nullptr);
  ChildProcess product;
  ASSERT_TRUE(product.Start(ProductExe(), L"-startup"));
  ASSERT_EQ(::WaitForSingleObject(service.request, 30000), WAIT_OBJECT_0);
  ::SetEvent(service.end);
  const MessageBoxSeen box = DismissMessageBox(product.Id(), 30000);
  EXPECT_EQ(box.caption, L"MESSAGE");
  EXPECT_EQ(box.text, L"wait success.");
  EXPECT_EQ(product.Wait(30000), 0);
  ExpectNoLogTrace();
}

// A service may grant others no more than signalling its request event and
// waiting on its end event; the handshake needs no more.
TEST(StartupHandshakeE2E, ServiceAnswersThroughEventsThatGrantOnlySignalAndWait) {
  UserOwnedSecurity signalOnly(L"D:(A;;0x2;;;WD)");     // EVENT_MODIFY_STATE
  UserOwnedSecurity waitOnly(L"D:(A;;0x100000;;;WD)");  // SYNCHRONIZE
  ASSERT_TRUE(signalOnly.Valid() && waitOnly.Valid());
  ServiceEvents service(signalOnly.Attributes(), waitOnly.Attributes());
  ASSERT_NE(service.request, nullptr);
  ASSERT_NE(service.end, nullptr);
  ChildProcess product;
  ASSERT_TRUE(product.Start(ProductExe(), L"-startup"));
  ASSERT_EQ(::WaitForSingleObject(service.request, 30000), WAIT_OBJECT_0);
  ::SetEvent(service.end);
  EXPECT_EQ(DismissMessageBox(product.Id(), 30000).text, L"wait success.");
  EXPECT_EQ(product.Wait(30000), 0);
}

TEST(StartupHandshakeE2E, ServiceNotRunning) {
  ChildProcess product;
  ASSERT_TRUE(product.Start(ProductExe(), L"-startup"));
  const MessageBoxSeen box = DismissMessageBox(product.Id(), 30000);
  EXPECT_EQ(box.caption, L"MESSAGE");
  EXPECT_EQ(box.text, L"open service event fail.");
  EXPECT_EQ(product.Wait(30000), 0);
  ExpectNoLogTrace();
}

TEST(StartupHandshakeE2E, ServiceNeverAnswers) {
  ServiceEvents service;
  ChildProcess product;
  ASSERT_TRUE(product.Start(ProductExe(), L"-startup"));
  ASSERT_EQ(::WaitForSingleObject(service.request, 30000), WAIT_OBJECT_0);
  // The program waits 30 s for the end event, then says so.
  const MessageBoxSeen box = DismissMessageBox(product.Id(), 60000);
  EXPECT_EQ(box.text, L"wait end event timeout.");
  EXPECT_EQ(product.Wait(30000), 0);
  ExpectNoLogTrace();
}

}  // namespace
}  // namespace q760::testkit
