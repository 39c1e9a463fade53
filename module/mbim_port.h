#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/mbn_api.h"
#include "module/mbn_call.h"
#include "support/handles.h"
#include "support/waits.h"

namespace q760 {

// One AT command at a time over the module's vendor device service: Open
// subscribes to the device-service events, SendData carries the command in a
// command session of the first interface and waits for its completion,
// ReadData hands out the response kept by the completion. Every step is
// written to MbimLibLog.
//
// The object is owned by MBIM_DllOpen / MBIM_DllClose; Release never frees
// it. The service calls the event handlers on its own threads; the three
// auto-reset events hand their news to the caller's thread, which blocks in
// the waits. One object is used by one caller thread at a time.
//
// Every call into the service is bounded (module/mbn_call.h): one that does
// not return within kMbnCallLimitMs counts as not answered (Open, SendData
// fail), and the port makes no further call into the service; its owner then
// finds it still held (WaitUntilUnused) and keeps it.
class CMbimPort final : public IMbnConnectionEvents,
                        public IMbnInterfaceEvents,
                        public IMbnInterfaceManagerEvents,
                        public IMbnRegistrationEvents,
                        public IMbnConnectionManagerEvents,
                        public IMbnPinManagerEvents,
                        public IMbnPinEvents,
                        public IMbnSignalEvents,
                        public IMbnConnectionContextEvents,
                        public IMbnConnectionProfileEvents,
                        public IMbnSmsEvents,
                        public IMbnServiceActivationEvents,
                        public IMbnConnectionProfileManagerEvents,
                        public IMbnRadioEvents,
                        public IMbnMultiCarrierEvents,
                        public IMbnDeviceServiceStateEvents,
                        public IMbnDeviceServicesEvents {
 public:
  static constexpr DWORD kWaitMs = kMbimAnswerWaitMs;
  static constexpr int kResponseCapacity = 1024;
  // ReadData's buffer size when the caller's length argument gives none.
  static constexpr int kDefaultReadCapacity = 256;

  CMbimPort();
  ~CMbimPort();
  CMbimPort(const CMbimPort&) = delete;
  CMbimPort& operator=(const CMbimPort&) = delete;

  // IUnknown: every one of the 17 sink interfaces; never frees the object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IMbnConnectionEvents
  HRESULT STDMETHODCALLTYPE OnConnectComplete(IMbnConnection* connection, ULONG requestID, HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnDisconnectComplete(IMbnConnection* connection, ULONG requestID,
                                                 HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnConnectStateChange(IMbnConnection* connection) override;
  HRESULT STDMETHODCALLTYPE OnVoiceCallStateChange(IMbnConnection* connection) override;

  // The channel. COM result codes: 0 on success.
  virtual HRESULT Open();
  virtual HRESULT Close();
  virtual int IsOpened();
  // Sends a zero-terminated text of at most 1023 characters, without its terminator.
  virtual int SendText(const char* text);

  // 0 when the command completed within 3000 ms, else 1.
  int SendData(const char* bytes, int length);
  // 0 when the last command completed, else 1 (buffer and length untouched).
  // `*length` > 0 on input is the buffer's size; otherwise 256 bytes are
  // assumed. At most size - 1 bytes of the response are copied, followed by
  // a zero byte, and `*length` becomes the number copied (0 for an empty
  // response, for which a fixed "no buffer" text is handed out).
  int ReadData(char* buffer, int* length);

  // IMbnInterfaceEvents
  HRESULT STDMETHODCALLTYPE OnInterfaceCapabilityAvailable(IMbnInterface* mbnInterface) override;
  HRESULT STDMETHODCALLTYPE OnSubscriberInformationChange(IMbnInterface* mbnInterface) override;
  HRESULT STDMETHODCALLTYPE OnReadyStateChange(IMbnInterface* mbnInterface) override;
  HRESULT STDMETHODCALLTYPE OnEmergencyModeChange(IMbnInterface* mbnInterface) override;
  HRESULT STDMETHODCALLTYPE OnHomeProviderAvailable(IMbnInterface* mbnInterface) override;
  HRESULT STDMETHODCALLTYPE OnPreferredProvidersChange(IMbnInterface* mbnInterface) override;
  HRESULT STDMETHODCALLTYPE OnSetPreferredProvidersComplete(IMbnInterface* mbnInterface, ULONG requestID,
                                                            HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnScanNetworkComplete(IMbnInterface* mbnInterface, ULONG requestID,
                                                  HRESULT status) override;
  // IMbnInterfaceManagerEvents
  HRESULT STDMETHODCALLTYPE OnInterfaceArrival(IMbnInterface* mbnInterface) override;
  HRESULT STDMETHODCALLTYPE OnInterfaceRemoval(IMbnInterface* mbnInterface) override;
  // IMbnRegistrationEvents
  HRESULT STDMETHODCALLTYPE OnRegisterModeAvailable(IMbnRegistration* registration) override;
  HRESULT STDMETHODCALLTYPE OnRegisterStateChange(IMbnRegistration* registration) override;
  HRESULT STDMETHODCALLTYPE OnPacketServiceStateChange(IMbnRegistration* registration) override;
  HRESULT STDMETHODCALLTYPE OnSetRegisterModeComplete(IMbnRegistration* registration, ULONG requestID,
                                                      HRESULT status) override;
  // IMbnConnectionManagerEvents
  HRESULT STDMETHODCALLTYPE OnConnectionArrival(IMbnConnection* connection) override;
  HRESULT STDMETHODCALLTYPE OnConnectionRemoval(IMbnConnection* connection) override;
  // IMbnPinManagerEvents
  HRESULT STDMETHODCALLTYPE OnPinListAvailable(IMbnPinManager* pinManager) override;
  HRESULT STDMETHODCALLTYPE OnGetPinStateComplete(IMbnPinManager* pinManager, MBN_PIN_INFO pinInfo, ULONG requestID,
                                                  HRESULT status) override;
  // IMbnPinEvents
  HRESULT STDMETHODCALLTYPE OnEnableComplete(IMbnPin* pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                             HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnDisableComplete(IMbnPin* pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                              HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnEnterComplete(IMbnPin* pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                            HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnChangeComplete(IMbnPin* pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                             HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnUnblockComplete(IMbnPin* pin, MBN_PIN_INFO* pinInfo, ULONG requestID,
                                              HRESULT status) override;
  // IMbnSignalEvents
  HRESULT STDMETHODCALLTYPE OnSignalStateChange(IMbnSignal* signal) override;
  // IMbnConnectionContextEvents
  HRESULT STDMETHODCALLTYPE OnProvisionedContextListChange(IMbnConnectionContext* context) override;
  HRESULT STDMETHODCALLTYPE OnSetProvisionedContextComplete(IMbnConnectionContext* context, ULONG requestID,
                                                            HRESULT status) override;
  // IMbnConnectionProfileEvents
  HRESULT STDMETHODCALLTYPE OnProfileUpdate(IMbnConnectionProfile* profile) override;
  // IMbnSmsEvents
  HRESULT STDMETHODCALLTYPE OnSmsConfigurationChange(IMbnSms* sms) override;
  HRESULT STDMETHODCALLTYPE OnSetSmsConfigurationComplete(IMbnSms* sms, ULONG requestID, HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnSmsSendComplete(IMbnSms* sms, ULONG requestID, HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnSmsReadComplete(IMbnSms* sms, MBN_SMS_FORMAT smsFormat, SAFEARRAY* readMsgs,
                                              VARIANT_BOOL moreMsgs, ULONG requestID, HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnSmsNewClass0Message(IMbnSms* sms, MBN_SMS_FORMAT smsFormat,
                                                  SAFEARRAY* readMsgs) override;
  HRESULT STDMETHODCALLTYPE OnSmsDeleteComplete(IMbnSms* sms, ULONG requestID, HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnSmsStatusChange(IMbnSms* sms) override;
  // IMbnServiceActivationEvents
  HRESULT STDMETHODCALLTYPE OnActivationComplete(IMbnServiceActivation* serviceActivation,
                                                 SAFEARRAY* vendorSpecificData, ULONG requestID, HRESULT status,
                                                 ULONG networkError) override;
  // IMbnConnectionProfileManagerEvents
  HRESULT STDMETHODCALLTYPE OnConnectionProfileArrival(IMbnConnectionProfile* profile) override;
  HRESULT STDMETHODCALLTYPE OnConnectionProfileRemoval(IMbnConnectionProfile* profile) override;
  // IMbnRadioEvents
  HRESULT STDMETHODCALLTYPE OnRadioStateChange(IMbnRadio* radio) override;
  HRESULT STDMETHODCALLTYPE OnSetSoftwareRadioStateComplete(IMbnRadio* radio, ULONG requestID,
                                                            HRESULT status) override;
  // IMbnMultiCarrierEvents
  HRESULT STDMETHODCALLTYPE OnSetHomeProviderComplete(IMbnMultiCarrier* multiCarrier, ULONG requestID,
                                                      HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnCurrentCellularClassChange(IMbnMultiCarrier* multiCarrier) override;
  HRESULT STDMETHODCALLTYPE OnPreferredProvidersChange(IMbnMultiCarrier* multiCarrier) override;
  HRESULT STDMETHODCALLTYPE OnScanNetworkComplete(IMbnMultiCarrier* multiCarrier, ULONG requestID,
                                                  HRESULT status) override;
  HRESULT STDMETHODCALLTYPE OnInterfaceCapabilityChange(IMbnMultiCarrier* multiCarrier) override;
  // IMbnDeviceServiceStateEvents
  HRESULT STDMETHODCALLTYPE OnSessionsStateChange(BSTR interfaceID,
                                                  MBN_DEVICE_SERVICE_SESSIONS_STATE stateChange) override;
  // IMbnDeviceServicesEvents
  HRESULT STDMETHODCALLTYPE OnQuerySupportedCommandsComplete(IMbnDeviceService* deviceService,
                                                             SAFEARRAY* commandIDList, HRESULT status,
                                                             ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnOpenCommandSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                         ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnCloseCommandSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                          ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnSetCommandComplete(IMbnDeviceService* deviceService, ULONG responseID,
                                                 SAFEARRAY* deviceServiceData, HRESULT status,
                                                 ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnQueryCommandComplete(IMbnDeviceService* deviceService, ULONG responseID,
                                                   SAFEARRAY* deviceServiceData, HRESULT status,
                                                   ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnEventNotification(IMbnDeviceService* deviceService, ULONG eventID,
                                                SAFEARRAY* deviceServiceData) override;
  HRESULT STDMETHODCALLTYPE OnOpenDataSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                      ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnCloseDataSessionComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                       ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnWriteDataComplete(IMbnDeviceService* deviceService, HRESULT status,
                                                ULONG requestID) override;
  HRESULT STDMETHODCALLTYPE OnReadData(IMbnDeviceService* deviceService, SAFEARRAY* deviceServiceData) override;
  HRESULT STDMETHODCALLTYPE OnInterfaceStateChange(BSTR interfaceID,
                                                   MBN_DEVICE_SERVICES_INTERFACE_STATE stateChange) override;

  // The response text of a device-service payload: a 4-byte little-endian
  // length, then that many bytes; bytes the array does not hold are absent.
  // Empty for anything but a byte array.
  static std::string SafeArrayToText(SAFEARRAY* payload);
  // A VT_UI1 array of `length` bytes, lower bound 0; null when it can't be made.
  static SAFEARRAY* CharBufferToSafeArray(const char* bytes, int length);

  // True once nothing outside holds the object: no event handler runs and
  // the service has let go of every reference it took (it holds one while
  // subscribed and one for each delivery in flight). Waits up to 1000 ms.
  // The object may be freed only then.
  bool WaitUntilUnused();

 private:
  Microsoft::WRL::ComPtr<IMbnInterface> GetFirstInterface();
  // One call into the service, on a thread of its own, bounded; the call
  // must own what it touches. kMbnCallNotReturned when it did not return,
  // and at once for every call after one that did not.
  HRESULT Call(const std::function<HRESULT()>& call);
  // The thread the port's calls run on, made at the first.
  MbnCaller& Caller();
  // Runs `release` (letting go of the service's objects) as a call.
  void LetGo(const std::function<void()>& release);
  // Lets go of the service's managers, on a call's thread.
  void LetGoOfTheService();
  // Counts the event handlers running: Close waits for them (and for the
  // service's references) before it closes the events, and keeps the events
  // when that wait runs out, so a completion that arrives late never touches
  // a freed object or a closed handle.
  class HandlerScope;
  static constexpr int kUnusedWaitMs = 1000;

  // A completion is the reply only to the command SendData waits for: the
  // same device service and the request ID that SetCommand handed out. One
  // of another service, a late one of an earlier command that timed out, or
  // one nobody waits for is dropped with a line in the log. The ID is known
  // only once SetCommand has returned, and the service may deliver before
  // that; what arrives meanwhile is held and judged then.
  struct Completion {
    ULONG requestId;
    HRESULT status;
    std::string text;
  };
  enum class CommandWait { None, Issuing, Waiting };
  // Both with m_commandLock held.
  void TakeCompletion(const Completion& completion);
  void DropCompletion(const Completion& completion) const;
  SRWLOCK m_commandLock = SRWLOCK_INIT;
  CommandWait m_commandWait = CommandWait::None;
  ULONG m_waitedRequestId = 0;
  std::vector<Completion> m_heldCompletions;

  // The command session's opening and closing are matched the same way: a
  // completion signals its event only for the request SendData waits for
  // (the AT device service, the ID the call handed out). A late one (of a
  // request whose wait ran out) or a foreign one is dropped with a line, so
  // it is never taken for a later request's.
  struct SessionRequest {
    SessionRequest(const char* name, UniqueHandle* event) : event(name), done(event) {}
    const char* event;   // the handler's name, for the log
    UniqueHandle* done;  // the auto-reset event the caller waits on
    CommandWait wait = CommandWait::None;
    ULONG requestId = 0;
    std::vector<ULONG> held;
  };
  // Before the call: the request's completions are held until its ID is known.
  void IssueSession(SessionRequest& request);
  // After the call: the ID it handed out (`issued` false: none is awaited).
  void AwaitSession(SessionRequest& request, bool issued, ULONG requestId);
  // After the wait, whatever its end: later completions are late.
  void EndSession(SessionRequest& request);
  void SessionCompleted(SessionRequest& request, IMbnDeviceService* service, ULONG requestId);
  // Both with m_commandLock held.
  void TakeSession(SessionRequest& request);
  void DropSession(const SessionRequest& request, ULONG requestId) const;
  SessionRequest m_openRequest{"OnOpenCommandSessionComplete", &m_hd_openSession};
  SessionRequest m_closeRequest{"OnCloseCommandSessionComplete", &m_hd_closeSession};

  enum ConnectionPointSlot {
    kInterfaceManagerPoint,
    kInterfacePoint,
    kSmsPoint,
    kSignalPoint,
    kRadioPoint,
    kPinManagerPoint,
    kPinPoint,
    kRegistrationPoint,
    kDeviceServicesPoint,
    kConnectionPointCount
  };

  char szRetBuffer[kResponseCapacity] = {};
  int m_bOpened = 0;
  DWORD dwResult = 0xFFFFFFFF;
  UniqueHandle m_hd_openSession;
  UniqueHandle m_hd_closeSession;
  Microsoft::WRL::ComPtr<IMbnInterfaceManager> m_pMbnInterfaceManager;
  Microsoft::WRL::ComPtr<IMbnDeviceServicesManager> m_pMbnDeviceServicesManager;
  UniqueHandle hEvtWaitSetCommandFinished;
  volatile LONG m_refCount = 0;
  DWORD m_adviseCookies[17] = {};
  Microsoft::WRL::ComPtr<IConnectionPoint> m_connectionPoints[kConnectionPointCount];
  std::unique_ptr<MbnCaller> m_caller;
  bool m_callLeftBehind = false;
  volatile LONG m_handlersRunning = 0;
};

}  // namespace q760
