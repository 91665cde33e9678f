// mapped_file.h - a regular file's bytes mapped read-only, guarded against
// the file losing its end while it is read.
//
// Mapping a file spares copying it into fresh memory (and, for a page,
// the milliseconds of faulting that memory in).  Its risk: when another
// program truncates the file (a scanner writing it again, say), reading
// the lost pages raises SIGBUS, which ends the process.  So, while any
// CMappedFile is mapped, a SIGBUS handler (installed once for the process)
// looks up the faulting address among the guarded mappings: for one of
// them, it maps zero pages over everything from that page to the mapping's
// end and marks the mapping changed, and the read goes on over zeros; the
// owner, seeing Changed(), reports that the file changed while it was read
// instead of using what was read.  A SIGBUS anywhere else goes to the
// handler there was before (by default: the process ends, as it would have).
#ifndef LUMIRO_IO_MAPPED_FILE_H
#define LUMIRO_IO_MAPPED_FILE_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumiro {

class CMappedFile {
 public:
  CMappedFile() = default;
  ~CMappedFile();  // unmaps
  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;

  // Maps the first `size` bytes (more than 0) of the regular file open on
  // `fd`, guarded.  False, with nothing mapped, when the mapping or its
  // guard cannot be had (the caller then reads the file instead).  The
  // descriptor may be closed afterwards.
  bool Map(int fd, size_t size);

  std::span<const uint8_t> Bytes() const { return {m_data, m_size}; }

  // Some of the mapped bytes read as zeros because the file lost them (or
  // they could not be read from the disk) while mapped.
  bool Changed() const;

 private:
  void Unmap();

  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  int m_slot = -1;
};

}  // namespace lumiro

#endif  // LUMIRO_IO_MAPPED_FILE_H
