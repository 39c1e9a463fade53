#pragma once

#include <windows.h>

#include <string>

namespace q760 {

// What one removal of the companion service knows about it.
struct ServiceRecord {
  std::string ServiceName;
  std::string ExePath;  // as the Service Control Manager reports it; at most 519 bytes
};

// The waits of the removal. Stopping a service may take up to half a minute
// and killing it adds a pause; tests put a clock of their own here to follow
// the polling without spending the time.
class ServiceWaitClock {
 public:
  virtual ~ServiceWaitClock() = default;
  virtual void Sleep(DWORD ms) const = 0;
  virtual DWORD Tick() const = 0;
};

// The clock of a real run.
const ServiceWaitClock& SystemServiceWaitClock();

// Enables SeDebugPrivilege in this process's token, so that a service that
// will not stop can be ended. False when the token does not hold it.
bool EnableDebugPrivilege();

// Stops the service (killing its process when it will not stop) and removes
// it from the Service Control Manager. 0 on success, -1 otherwise; a service
// that is not installed is left at that.
int DeleteSrc(ServiceRecord& record, const ServiceWaitClock& clock = SystemServiceWaitClock());

// Reads the service's configured executable path into `ExePath`. False when
// the service cannot be read or its path does not fit.
bool GetServiceExePath(ServiceRecord& record);

// How the running dependents of a service are listed. A seam: Wine's manager
// lists no dependents at all, so tests supply the list.
using EnumDependentsFunction = decltype(&::EnumDependentServicesW);

// Asks the service to stop (its running dependents first) and waits up to
// 30000 ms; true once it reports stopped.
bool DoStopSvc(const char* serviceName, const ServiceWaitClock& clock = SystemServiceWaitClock(),
               EnumDependentsFunction enumerate = ::EnumDependentServicesW);

// Stops the running services that depend on this one, each within 30000 ms
// of the start of this call; true when all stopped.
bool StopDependents(const char* serviceName, SC_HANDLE manager, SC_HANDLE service,
                    const ServiceWaitClock& clock = SystemServiceWaitClock(),
                    EnumDependentsFunction enumerate = ::EnumDependentServicesW);

// Ends the first process whose executable file name is that of the service's
// configured path (quotes and arguments removed); true when one was ended.
bool KillServiceProcess(const ServiceRecord& record, const ServiceWaitClock& clock = SystemServiceWaitClock());

// Deletes the service from the Service Control Manager.
bool RemoveService(const char* serviceName);

}  // namespace q760
