// The vtable slot of every declared Mobile Broadband method, against the
// numbers the system's binaries use. Wine has no such service, so a slot
// out of place would only ever show on real Windows.

#include <gtest/gtest.h>

#include <cstring>

#include "module/mbn_api.h"

namespace {

// Under the Itanium C++ ABI, which mingw g++ uses, a pointer to a virtual
// member function holds 1 + the byte offset of its vtable slot.
template <typename Method>
long SlotOf(Method method) {
  static_assert(sizeof(Method) == 2 * sizeof(void*), "pointer to member of the Itanium ABI");
  ptrdiff_t raw = 0;
  std::memcpy(&raw, &method, sizeof raw);
  return static_cast<long>((raw - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

#define EXPECT_SLOT(Interface, Method, slot) EXPECT_EQ(SlotOf(&Interface::Method), slot) << #Interface "::" #Method
#define EXPECT_LAST(Interface, Method) \
  EXPECT_EQ(SlotOf(&Interface::Method), 2 + q760::mbn::kMethodCount_##Interface) << #Interface " method count"

TEST(MbnApiLayout, CalledInterfacesHaveTheSystemsSlots) {
  EXPECT_SLOT(IMbnInterfaceManager, GetInterface, 3);
  EXPECT_SLOT(IMbnInterfaceManager, GetInterfaces, 4);
  EXPECT_LAST(IMbnInterfaceManager, GetInterfaces);

  EXPECT_SLOT(IMbnInterface, get_InterfaceID, 3);
  EXPECT_SLOT(IMbnInterface, GetReadyState, 6);
  EXPECT_SLOT(IMbnInterface, GetConnection, 13);
  EXPECT_LAST(IMbnInterface, GetConnection);

  EXPECT_SLOT(IMbnDeviceServicesManager, GetDeviceServicesContext, 3);
  EXPECT_LAST(IMbnDeviceServicesManager, GetDeviceServicesContext);

  EXPECT_SLOT(IMbnDeviceServicesContext, EnumerateDeviceServices, 3);
  EXPECT_SLOT(IMbnDeviceServicesContext, GetDeviceService, 4);
  EXPECT_LAST(IMbnDeviceServicesContext, get_MaxDataSize);

  EXPECT_SLOT(IMbnDeviceService, QuerySupportedCommands, 3);
  EXPECT_SLOT(IMbnDeviceService, OpenCommandSession, 4);
  EXPECT_SLOT(IMbnDeviceService, CloseCommandSession, 5);
  EXPECT_SLOT(IMbnDeviceService, SetCommand, 6);
  EXPECT_SLOT(IMbnDeviceService, QueryCommand, 7);
  EXPECT_SLOT(IMbnDeviceService, WriteData, 10);
  EXPECT_SLOT(IMbnDeviceService, get_InterfaceID, 11);
  EXPECT_SLOT(IMbnDeviceService, get_DeviceServiceID, 12);
  EXPECT_SLOT(IMbnDeviceService, get_IsCommandSessionOpen, 13);
  EXPECT_LAST(IMbnDeviceService, get_IsDataSessionOpen);

  EXPECT_SLOT(IMbnRegistration, GetRegisterState, 3);
  EXPECT_SLOT(IMbnRegistration, GetProviderID, 5);
  EXPECT_SLOT(IMbnRegistration, GetCurrentDataClass, 9);
  EXPECT_SLOT(IMbnRegistration, GetPacketAttachNetworkError, 11);
  EXPECT_LAST(IMbnRegistration, SetRegisterMode);
  EXPECT_SLOT(IMbnSignal, GetSignalStrength, 3);
  EXPECT_LAST(IMbnSignal, GetSignalError);
  EXPECT_SLOT(IMbnSms, GetSmsStatus, 10);
  EXPECT_LAST(IMbnSms, GetSmsStatus);
}

TEST(MbnApiLayout, EventSinksHaveTheSystemsSlots) {
  EXPECT_SLOT(IMbnConnectionEvents, OnConnectComplete, 3);
  EXPECT_LAST(IMbnConnectionEvents, OnVoiceCallStateChange);
  EXPECT_SLOT(IMbnInterfaceEvents, OnReadyStateChange, 5);
  EXPECT_LAST(IMbnInterfaceEvents, OnScanNetworkComplete);
  EXPECT_LAST(IMbnInterfaceManagerEvents, OnInterfaceRemoval);
  EXPECT_LAST(IMbnRegistrationEvents, OnSetRegisterModeComplete);
  EXPECT_LAST(IMbnConnectionManagerEvents, OnConnectionRemoval);
  EXPECT_LAST(IMbnPinManagerEvents, OnGetPinStateComplete);
  EXPECT_LAST(IMbnPinEvents, OnUnblockComplete);
  EXPECT_LAST(IMbnSignalEvents, OnSignalStateChange);
  EXPECT_LAST(IMbnConnectionContextEvents, OnSetProvisionedContextComplete);
  EXPECT_LAST(IMbnConnectionProfileEvents, OnProfileUpdate);
  EXPECT_SLOT(IMbnSmsEvents, OnSmsReadComplete, 6);
  EXPECT_LAST(IMbnSmsEvents, OnSmsStatusChange);
  EXPECT_LAST(IMbnServiceActivationEvents, OnActivationComplete);
  EXPECT_LAST(IMbnConnectionProfileManagerEvents, OnConnectionProfileRemoval);
  EXPECT_LAST(IMbnRadioEvents, OnSetSoftwareRadioStateComplete);
  EXPECT_LAST(IMbnMultiCarrierEvents, OnInterfaceCapabilityChange);
  EXPECT_LAST(IMbnDeviceServiceStateEvents, OnSessionsStateChange);

  EXPECT_SLOT(IMbnDeviceServicesEvents, OnQuerySupportedCommandsComplete, 3);
  EXPECT_SLOT(IMbnDeviceServicesEvents, OnOpenCommandSessionComplete, 4);
  EXPECT_SLOT(IMbnDeviceServicesEvents, OnCloseCommandSessionComplete, 5);
  EXPECT_SLOT(IMbnDeviceServicesEvents, OnSetCommandComplete, 6);
  EXPECT_SLOT(IMbnDeviceServicesEvents, OnReadData, 12);
  EXPECT_LAST(IMbnDeviceServicesEvents, OnInterfaceStateChange);

  // The interface IDs the program asks for by name.
  EXPECT_EQ(IID_IMbnDeviceServicesEvents.Data1, 0x0A900C19u);
  EXPECT_EQ(IID_IMbnRadioEvents.Data1, 0xDCDDDAB6u);
  EXPECT_EQ(__uuidof(IMbnDeviceService).Data1, 0xB3BB9A71u);
}

}  // namespace
