#pragma once

namespace q760 {

// The MBIM channel's own diagnostic log, "c:\CorvaneLog\Mbim_LibLog.log".
// Always written, whatever the command line says. Each line is
// "MM-DD_hh:mm:ss:mmm : " and the message cut to 511 characters; the file is
// opened for appending (by name inside the held log folder) and closed again for every line, and one process-wide
// lock keeps lines whole when the caller's thread and the service's event
// threads write at the same time.
class MbimLibLog {
 public:
  // printf-style. The formatted text is written as it stands, so a percent
  // sign inside an argument (a module reply, say) reaches the file as a
  // plain character. 0 when the line was written, -1 when the file could not
  // be opened. Callers never need to look at the result.
  static int Write(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(ms_printf, 1, 2)))
#endif
      ;
};

}  // namespace q760
