#include <gtest/gtest.h>

#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

constexpr const char* kRequestEvent = "Global\\559097A2-C322-4626-804D-A7CC422F69FF";
constexpr const char* kEndEvent = "Global\\03FD0B01-90C6-4384-8315-AFC7CC55B3A2";

// Plays the companion service's side: it owns both events.
struct ServiceEvents {
  HANDLE request = ::CreateEventA(nullptr, FALSE, FALSE, kRequestEvent);
  HANDLE end = ::CreateEventA(nullptr, FALSE, FALSE, kEndEvent);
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
