#pragma once

// The program's own declarations of the Windows Mobile Broadband API: the
// cross toolchain ships none. Interface IDs, class IDs, vtable order and
// parameter order must match the system's binaries exactly, because a slot
// out of place calls the wrong method on real Windows while Wine, having no
// such service, never notices. tests/win/mbn_api_layout_test.cpp checks the
// slot of every method declared here.
//
// Every interface derives from IUnknown; methods are STDMETHODCALLTYPE and
// return HRESULT. Enumerations are 32-bit signed integers.

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <cstdint>

// Declares `IID_<name>` and makes __uuidof(name) work for ComPtr and
// IID_PPV_ARGS.
#define Q760_MBN_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  struct name;                                                         \
  inline constexpr IID IID_##name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}; \
  __CRT_UUID_DECL(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)

// Class IDs.
inline constexpr CLSID CLSID_MbnInterfaceManager = {
    0xBDFEE05B, 0x4418, 0x11DD, {0x90, 0xED, 0x00, 0x1C, 0x25, 0x7C, 0xCF, 0xF1}};
inline constexpr CLSID CLSID_MbnDeviceServicesManager = {
    0x2269DAA3, 0x2A9F, 0x4165, {0xA5, 0x01, 0xCE, 0x00, 0xA6, 0xF7, 0xA7, 0x5B}};
inline constexpr CLSID CLSID_MbnConnectionManager = {
    0xBDFEE05C, 0x4418, 0x11DD, {0x90, 0xED, 0x00, 0x1C, 0x25, 0x7C, 0xCF, 0xF1}};
inline constexpr CLSID CLSID_MbnConnectionProfileManager = {
    0xBDFEE05A, 0x4418, 0x11DD, {0x90, 0xED, 0x00, 0x1C, 0x25, 0x7C, 0xCF, 0xF1}};

// Interface IDs.
Q760_MBN_IID(IMbnInterfaceManager, 0xDCBBBAB6, 0x201B, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnInterface, 0xDCBBBAB6, 0x2001, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnDeviceServicesManager, 0x20A26258, 0x6811, 0x4478, 0xAC, 0x1D, 0x13, 0x32, 0x4E, 0x45, 0xE4, 0x1C)
Q760_MBN_IID(IMbnDeviceServicesContext, 0xFC5AC347, 0x1592, 0x4068, 0x80, 0xBB, 0x6A, 0x57, 0x58, 0x01, 0x50, 0xD8)
Q760_MBN_IID(IMbnDeviceService, 0xB3BB9A71, 0xDC70, 0x4BE9, 0xA4, 0xDA, 0x78, 0x86, 0xAE, 0x8B, 0x19, 0x1B)
Q760_MBN_IID(IMbnRegistration, 0xDCBBBAB6, 0x2009, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnSignal, 0xDCBBBAB6, 0x2003, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnSms, 0xDCBBBAB6, 0x2015, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnConnection, 0xDCBBBAB6, 0x200D, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnConnectionContext, 0xDCBBBAB6, 0x200B, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnConnectionProfile, 0xDCBBBAB6, 0x2010, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnPin, 0xDCBBBAB6, 0x2007, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnPinManager, 0xDCBBBAB6, 0x2005, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnRadio, 0xDCCCCAB6, 0x201F, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnMultiCarrier, 0xDCBBBAB6, 0x2020, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnServiceActivation, 0xDCBBBAB6, 0x2017, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnSubscriberInformation, 0x459ECC43, 0xBCF5, 0x11DC, 0xA8, 0xA8, 0x00, 0x13, 0x21, 0xF1, 0x40, 0x5F)

// The 17 event-sink interfaces.
Q760_MBN_IID(IMbnConnectionEvents, 0xDCBBBAB6, 0x200E, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnInterfaceEvents, 0xDCBBBAB6, 0x2002, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnInterfaceManagerEvents, 0xDCBBBAB6, 0x201C, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnRegistrationEvents, 0xDCBBBAB6, 0x200A, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnConnectionManagerEvents, 0xDCBBBAB6, 0x201E, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnPinManagerEvents, 0xDCBBBAB6, 0x2006, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnPinEvents, 0xDCBBBAB6, 0x2008, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnSignalEvents, 0xDCBBBAB6, 0x2004, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnConnectionContextEvents, 0xDCBBBAB6, 0x200C, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnConnectionProfileEvents, 0xDCBBBAB6, 0x2011, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnSmsEvents, 0xDCBBBAB6, 0x2016, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnServiceActivationEvents, 0xDCBBBAB6, 0x2018, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnConnectionProfileManagerEvents, 0xDCBBBAB6, 0x201F, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnRadioEvents, 0xDCDDDAB6, 0x201F, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnMultiCarrierEvents, 0xDCDDDAB6, 0x2021, 0x4BBB, 0xAA, 0xEE, 0x33, 0x8E, 0x36, 0x8A, 0xF6, 0xFA)
Q760_MBN_IID(IMbnDeviceServiceStateEvents, 0x5D3FF196, 0x89EE, 0x49D8, 0x8B, 0x60, 0x33, 0xFF, 0xDD, 0xFF, 0xC5, 0x8D)
Q760_MBN_IID(IMbnDeviceServicesEvents, 0x0A900C19, 0x6824, 0x4E97, 0xB7, 0x6E, 0xCF, 0x23, 0x9D, 0x0C, 0xA6, 0x42)

// Enumerations and records.
enum MBN_READY_STATE : std::int32_t {
  MBN_READY_STATE_OFF = 0,
  MBN_READY_STATE_INITIALIZED = 1,
  MBN_READY_STATE_SIM_NOT_INSERTED = 2,
  MBN_READY_STATE_BAD_SIM = 3,
  MBN_READY_STATE_FAILURE = 4,
  MBN_READY_STATE_NOT_ACTIVATED = 5,
  MBN_READY_STATE_DEVICE_LOCKED = 6,
  MBN_READY_STATE_DEVICE_BLOCKED = 7,
  MBN_READY_STATE_NO_ESIM_PROFILE = 8,
};
enum MBN_REGISTER_STATE : std::int32_t {
  MBN_REGISTER_STATE_NONE = 0,
  MBN_REGISTER_STATE_DEREGISTERED = 1,
  MBN_REGISTER_STATE_SEARCHING = 2,
  MBN_REGISTER_STATE_HOME = 3,
  MBN_REGISTER_STATE_ROAMING = 4,
  MBN_REGISTER_STATE_PARTNER = 5,
  MBN_REGISTER_STATE_DENIED = 6,
};
enum MBN_REGISTER_MODE : std::int32_t {
  MBN_REGISTER_MODE_NONE = 0,
  MBN_REGISTER_MODE_AUTOMATIC = 1,
  MBN_REGISTER_MODE_MANUAL = 2,
};
enum MBN_PIN_STATE : std::int32_t {};
enum MBN_PIN_TYPE : std::int32_t {};
enum MBN_SMS_FORMAT : std::int32_t {
  MBN_SMS_FORMAT_NONE = 0,
  MBN_SMS_FORMAT_PDU = 1,
  MBN_SMS_FORMAT_TEXT = 2,
};
enum MBN_DEVICE_SERVICES_INTERFACE_STATE : std::int32_t {
  MBN_DEVICE_SERVICES_CAPABLE_INTERFACE_ARRIVAL = 0,
  MBN_DEVICE_SERVICES_CAPABLE_INTERFACE_REMOVAL = 1,
};
enum MBN_DEVICE_SERVICE_SESSIONS_STATE : std::int32_t {
  MBN_DEVICE_SERVICE_SESSIONS_RESTORED = 0,
};

struct MBN_PIN_INFO {
  MBN_PIN_STATE pinState;
  MBN_PIN_TYPE pinType;
  ULONG attemptsRemaining;
};
static_assert(sizeof(MBN_PIN_INFO) == 12, "MBN_PIN_INFO is passed by value");

struct MBN_SMS_STATUS_INFO {
  ULONG flag;
  ULONG messageIndex;
};

// Only ever passed by pointer to methods this program does not call.
struct MBN_INTERFACE_CAPS;
struct MBN_PROVIDER;
struct MBN_SMS_FILTER;
struct MBN_SMS_CONFIGURATION;

// Interfaces only passed through.
struct IMbnConnection : IUnknown {};
struct IMbnConnectionContext : IUnknown {};
struct IMbnConnectionProfile : IUnknown {};
struct IMbnPin : IUnknown {};
struct IMbnPinManager : IUnknown {};
struct IMbnRadio : IUnknown {};
struct IMbnMultiCarrier : IUnknown {};
struct IMbnServiceActivation : IUnknown {};
struct IMbnSubscriberInformation : IUnknown {};

// Interfaces the program calls.
struct IMbnInterface : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_InterfaceID(BSTR* InterfaceID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInterfaceCapability(MBN_INTERFACE_CAPS* interfaceCaps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubscriberInformation(IMbnSubscriberInformation** subscriberInformation) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReadyState(MBN_READY_STATE* readyState) = 0;
  virtual HRESULT STDMETHODCALLTYPE InEmergencyMode(VARIANT_BOOL* emergencyMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHomeProvider(MBN_PROVIDER* homeProvider) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPreferredProviders(SAFEARRAY** preferredProviders) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPreferredProviders(SAFEARRAY* preferredProviders, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleProviders(ULONG* age, SAFEARRAY** visibleProviders) = 0;
  virtual HRESULT STDMETHODCALLTYPE ScanNetwork(ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnection(IMbnConnection** mbnConnection) = 0;
};

struct IMbnInterfaceManager : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetInterface(LPCWSTR interfaceID, IMbnInterface** mbnInterface) = 0;
  // An array of IMbnInterface* with element type VT_UNKNOWN.
  virtual HRESULT STDMETHODCALLTYPE GetInterfaces(SAFEARRAY** mbnInterfaces) = 0;
};

// requestID arguments are in/out: the caller's value goes in, the service's
// request ID comes back and returns in the completion event.
struct IMbnDeviceService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QuerySupportedCommands(ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenCommandSession(ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseCommandSession(ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCommand(ULONG commandID, SAFEARRAY* deviceServiceData, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryCommand(ULONG commandID, SAFEARRAY* deviceServiceData, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDataSession(ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseDataSession(ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteData(SAFEARRAY* deviceServiceData, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InterfaceID(BSTR* InterfaceID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeviceServiceID(BSTR* DeviceServiceID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsCommandSessionOpen(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDataSessionOpen(BOOL* value) = 0;
};

struct IMbnDeviceServicesContext : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumerateDeviceServices(SAFEARRAY** deviceServices) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceService(BSTR deviceServiceID, IMbnDeviceService** mbnDeviceService) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MaxCommandSize(ULONG* maxCommandSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MaxDataSize(ULONG* maxDataSize) = 0;
};

// The object also answers IConnectionPointContainer; its connection point
// for IMbnDeviceServicesEvents delivers the device-service completions.
struct IMbnDeviceServicesManager : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDeviceServicesContext(BSTR networkInterfaceID,
                                                             IMbnDeviceServicesContext** mbnDevicesContext) = 0;
};

// Objects handed to event handlers.
struct IMbnRegistration : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRegisterState(MBN_REGISTER_STATE* registerState) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRegisterMode(MBN_REGISTER_MODE* registerMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProviderID(BSTR* providerID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProviderName(BSTR* providerName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRoamingText(BSTR* roamingText) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAvailableDataClasses(ULONG* availableDataClasses) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentDataClass(ULONG* currentDataClass) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRegistrationNetworkError(ULONG* registrationNetworkError) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPacketAttachNetworkError(ULONG* packetAttachNetworkError) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRegisterMode(MBN_REGISTER_MODE registerMode, LPCWSTR providerID,
                                                    ULONG dataClass, ULONG* requestID) = 0;
};

struct IMbnSignal : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSignalStrength(ULONG* signalStrength) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSignalError(ULONG* signalError) = 0;
};

// Slots 3 to 9 are never called here; they are declared with their real
// arity only so that GetSmsStatus lands in slot 10.
struct IMbnSms : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSmsConfiguration(void** smsConfiguration) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSmsConfiguration(void* smsConfiguration, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE SmsSendPdu(LPCWSTR pduData, BYTE size, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE SmsSendCdma(LPCWSTR address, INT32 encoding, INT32 language, ULONG sizeInCharacters,
                                                SAFEARRAY* message, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE SmsSendCdmaPdu(SAFEARRAY* message, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE SmsRead(MBN_SMS_FILTER* smsFilter, MBN_SMS_FORMAT smsFormat, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE SmsDelete(MBN_SMS_FILTER* smsFilter, ULONG* requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSmsStatus(MBN_SMS_STATUS_INFO* smsStatusInfo) = 0;
};

// The 17 event-sink interfaces. Device-service completions put `status`
// before `requestID`; all the others put `requestID` first.
struct IMbnConnectionEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnConnectComplete(IMbnConnection* newConnection, ULONG requestID, HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDisconnectComplete(IMbnConnection* newConnection, ULONG requestID,
                                                         HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnConnectStateChange(IMbnConnection* newConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnVoiceCallStateChange(IMbnConnection* newConnection) = 0;
};

struct IMbnInterfaceEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnInterfaceCapabilityAvailable(IMbnInterface* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSubscriberInformationChange(IMbnInterface* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnReadyStateChange(IMbnInterface* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnEmergencyModeChange(IMbnInterface* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnHomeProviderAvailable(IMbnInterface* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnPreferredProvidersChange(IMbnInterface* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSetPreferredProvidersComplete(IMbnInterface* newInterface, ULONG requestID,
                                                                    HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnScanNetworkComplete(IMbnInterface* newInterface, ULONG requestID,
                                                          HRESULT status) = 0;
};

struct IMbnInterfaceManagerEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnInterfaceArrival(IMbnInterface* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInterfaceRemoval(IMbnInterface* oldInterface) = 0;
};

struct IMbnRegistrationEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnRegisterModeAvailable(IMbnRegistration* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnRegisterStateChange(IMbnRegistration* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnPacketServiceStateChange(IMbnRegistration* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSetRegisterModeComplete(IMbnRegistration* newInterface, ULONG requestID,
                                                              HRESULT status) = 0;
};

struct IMbnConnectionManagerEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnConnectionArrival(IMbnConnection* newConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnConnectionRemoval(IMbnConnection* oldConnection) = 0;
};

struct IMbnPinManagerEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnPinListAvailable(IMbnPinManager* pinManager) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnGetPinStateComplete(IMbnPinManager* pinManager, MBN_PIN_INFO pinInfo,
                                                          ULONG requestID, HRESULT status) = 0;
};

struct IMbnPinEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnEnableComplete(IMbnPin* pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                                     HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDisableComplete(IMbnPin* pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                                      HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnEnterComplete(IMbnPin* Pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                                    HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnChangeComplete(IMbnPin* Pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                                     HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUnblockComplete(IMbnPin* Pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                                      HRESULT status) = 0;
};

struct IMbnSignalEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnSignalStateChange(IMbnSignal* newInterface) = 0;
};

struct IMbnConnectionContextEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnProvisionedContextListChange(IMbnConnectionContext* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSetProvisionedContextComplete(IMbnConnectionContext* newInterface,
                                                                    ULONG requestID, HRESULT status) = 0;
};

struct IMbnConnectionProfileEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnProfileUpdate(IMbnConnectionProfile* newProfile) = 0;
};

struct IMbnSmsEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnSmsConfigurationChange(IMbnSms* sms) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSetSmsConfigurationComplete(IMbnSms* sms, ULONG requestID, HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSmsSendComplete(IMbnSms* sms, ULONG requestID, HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSmsReadComplete(IMbnSms* sms, MBN_SMS_FORMAT smsFormat, SAFEARRAY* readMsgs,
                                                      VARIANT_BOOL moreMsgs, ULONG requestID, HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSmsNewClass0Message(IMbnSms* sms, MBN_SMS_FORMAT smsFormat,
                                                          SAFEARRAY* readMsgs) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSmsDeleteComplete(IMbnSms* sms, ULONG requestID, HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSmsStatusChange(IMbnSms* sms) = 0;
};

struct IMbnServiceActivationEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnActivationComplete(IMbnServiceActivation* serviceActivation,
                                                         SAFEARRAY* vendorSpecificData, ULONG requestID,
                                                         HRESULT status, ULONG networkError) = 0;
};

struct IMbnConnectionProfileManagerEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnConnectionProfileArrival(IMbnConnectionProfile* newConnectionProfile) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnConnectionProfileRemoval(IMbnConnectionProfile* oldConnectionProfile) = 0;
};

struct IMbnRadioEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnRadioStateChange(IMbnRadio* newInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSetSoftwareRadioStateComplete(IMbnRadio* newInterface, ULONG requestID,
                                                                    HRESULT status) = 0;
};

struct IMbnMultiCarrierEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnSetHomeProviderComplete(IMbnMultiCarrier* mbnInterface, ULONG requestID,
                                                              HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnCurrentCellularClassChange(IMbnMultiCarrier* mbnInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnPreferredProvidersChange(IMbnMultiCarrier* mbnInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnScanNetworkComplete(IMbnMultiCarrier* mbnInterface, ULONG requestID,
                                                          HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInterfaceCapabilityChange(IMbnMultiCarrier* mbnInterface) = 0;
};

struct IMbnDeviceServiceStateEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnSessionsStateChange(BSTR interfaceID,
                                                          MBN_DEVICE_SERVICE_SESSIONS_STATE stateChange) = 0;
};

struct IMbnDeviceServicesEvents : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnQuerySupportedCommandsComplete(IMbnDeviceService* deviceService,
                                                                     SAFEARRAY* commandIDList, HRESULT status,
                                                                     ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnOpenCommandSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                                 ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnCloseCommandSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                                  ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSetCommandComplete(IMbnDeviceService* deviceService, ULONG responseID,
                                                         SAFEARRAY* deviceServiceData, HRESULT status,
                                                         ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnQueryCommandComplete(IMbnDeviceService* deviceService, ULONG responseID,
                                                           SAFEARRAY* deviceServiceData, HRESULT status,
                                                           ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnEventNotification(IMbnDeviceService* deviceService, ULONG eventID,
                                                        SAFEARRAY* deviceServiceData) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnOpenDataSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                              ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnCloseDataSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                               ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnWriteDataComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                        ULONG requestID) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnReadData(IMbnDeviceService* deviceService, SAFEARRAY* deviceServiceData) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInterfaceStateChange(BSTR interfaceID,
                                                           MBN_DEVICE_SERVICES_INTERFACE_STATE stateChange) = 0;
};

// Method counts after IUnknown's three, as the system's binaries have them.
// The layout test compares each declaration's last slot with these.
namespace q760::mbn {
inline constexpr int kMethodCount_IMbnInterfaceManager = 2;
inline constexpr int kMethodCount_IMbnInterface = 11;
inline constexpr int kMethodCount_IMbnDeviceServicesManager = 1;
inline constexpr int kMethodCount_IMbnDeviceServicesContext = 4;
inline constexpr int kMethodCount_IMbnDeviceService = 12;
inline constexpr int kMethodCount_IMbnRegistration = 10;
inline constexpr int kMethodCount_IMbnSignal = 2;
inline constexpr int kMethodCount_IMbnSms = 8;
inline constexpr int kMethodCount_IMbnConnectionEvents = 4;
inline constexpr int kMethodCount_IMbnInterfaceEvents = 8;
inline constexpr int kMethodCount_IMbnInterfaceManagerEvents = 2;
inline constexpr int kMethodCount_IMbnRegistrationEvents = 4;
inline constexpr int kMethodCount_IMbnConnectionManagerEvents = 2;
inline constexpr int kMethodCount_IMbnPinManagerEvents = 2;
inline constexpr int kMethodCount_IMbnPinEvents = 5;
inline constexpr int kMethodCount_IMbnSignalEvents = 1;
inline constexpr int kMethodCount_IMbnConnectionContextEvents = 2;
inline constexpr int kMethodCount_IMbnConnectionProfileEvents = 1;
inline constexpr int kMethodCount_IMbnSmsEvents = 7;
inline constexpr int kMethodCount_IMbnServiceActivationEvents = 1;
inline constexpr int kMethodCount_IMbnConnectionProfileManagerEvents = 2;
inline constexpr int kMethodCount_IMbnRadioEvents = 2;
inline constexpr int kMethodCount_IMbnMultiCarrierEvents = 5;
inline constexpr int kMethodCount_IMbnDeviceServiceStateEvents = 1;
inline constexpr int kMethodCount_IMbnDeviceServicesEvents = 11;
}  // namespace q760::mbn
