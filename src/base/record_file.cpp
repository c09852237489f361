/*
 * Writes records into a file through a buffer and reads them back from a file or from memory. A
 * writer lists its file, creates it, gathers fields in `pending_` and writes them out in large
 * blocks; close() must come last, as it writes what is still pending and the end mark. Both
 * readers get their bytes through take_bytes, which throws when too few are left. Fields carry no
 * type, so they must be read in the order and with the types they were written.
 */
#include "base/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/file_bytes.h"

namespace kessalo {

namespace {

// end_record writes out once this much has gathered; the block may be larger by part of the last
// record.
constexpr size_t kBlockBytes = 1 << 20;
constexpr uint32_t kEndMark = 0xFFFFFFFF;

// The type of the argument decides the width in the file: uint32_t gives 4 bytes, int64_t 8. The
// text "ab" so takes 6 bytes, 4 for its length and 2 of its own.
template <typename Number>
void append_number(std::string& out, Number value) {
  char bytes[sizeof(Number)];
  std::memcpy(bytes, &value, sizeof(Number));
  out.append(bytes, sizeof(Number));
}

[[noreturn]] void fail_to_write(const char* operation, const std::filesystem::path& file,
                                std::error_code error) {
  throw std::filesystem::filesystem_error(operation, file, error);
}

// A failed call that left errno at 0 is reported as EIO, so an error never reads as success.
// Callers set errno to 0 first to keep an older value out.
std::error_code last_error() {
  return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// Adds `file` to its folder's list. Writers on several threads may start
// files in one folder at once; a run writes its folder alone.
void list_record_file(const std::filesystem::path& file) {
  static std::mutex list_mutex;
  const std::filesystem::path list = file.parent_path() / RECORD_FILE_LIST;
  const std::string line = platform::path_text(file.filename()) + "\n";
  const std::lock_guard lock(list_mutex);
  platform::File out;
  try {
    out = platform::open_own_file_to_append(list, "list record file in");
  } catch (const std::system_error& error) {
    fail_to_write("list record file in", list, error.code());
  }
  errno = 0;
  // fclose writes out what stdio still buffers, so its result counts as well. release() gives the
  // handle up first, so that it is not closed twice.
  if (std::fwrite(line.data(), 1, line.size(), out.get()) != line.size() ||
      std::fclose(out.release()) != 0) {
    fail_to_write("write", list, last_error());
  }
}

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name == name.filename() && name != "." && name != "..";
}

}  // namespace

std::vector<std::filesystem::path> listed_record_files(const std::filesystem::path& folder) {
  const std::filesystem::path list = folder / RECORD_FILE_LIST;
  std::error_code error;
  // symlink_status does not follow links, so a link to a regular file is turned down too.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(list, error))) return {};
  const std::optional<std::string> bytes = read_file_bytes(list);
  if (!bytes) return {};
  std::set<std::filesystem::path> names;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    // The last line may lack its line break: for "a\nb" the second round finds none, takes "b" up
    // to the end and leaves `rest` empty.
    const size_t end = std::min(rest.find('\n'), rest.size());
    if (std::filesystem::path name = platform::path_from_text(rest.substr(0, end));
        is_plain_file_name(name)) {
      names.insert(std::move(name));
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return {names.begin(), names.end()};
}

RecordFileWriter::RecordFileWriter(std::filesystem::path file) : file_(std::move(file)) {
  // Stands before the creation so that a crash between the two leaves a listed name without a
  // file, not an unlisted file.
  list_record_file(file_);
  try {
    out_ = platform::create_new_file(file_);
    // An empty handle is taken to mean that the name is in use: what stands there is removed and
    // creation tried once more. If the name is in use again, the constructor fails with
    // file_exists.
    if (!out_) {
      std::error_code error;
      std::filesystem::remove(file_, error);
      if (error) fail_to_write("open for writing", file_, error);
      out_ = platform::create_new_file(file_);
    }
  } catch (const std::system_error& error) {
    fail_to_write("open for writing", file_, error.code());
  }
  if (!out_) {
    fail_to_write("open for writing", file_, std::make_error_code(std::errc::file_exists));
  }
}

void append_record_text(std::string& out, std::string_view text) {
  append_number(out, static_cast<uint32_t>(text.size()));
  out += text;
}

void append_record_number(std::string& out, int64_t number) { append_number(out, number); }

void append_record_end(std::string& out) { append_number(out, kEndMark); }

void RecordFileWriter::add_text(std::string_view text) { append_record_text(pending_, text); }

void RecordFileWriter::add_number(int64_t number) { append_record_number(pending_, number); }

void RecordFileWriter::add_record(std::string_view fields) {
  pending_ += fields;
  end_record();
}

void RecordFileWriter::end_record() {
  ++records_;
  if (pending_.size() >= kBlockBytes) flush();
}

void RecordFileWriter::flush() {
  errno = 0;
  if (std::fwrite(pending_.data(), 1, pending_.size(), out_.get()) != pending_.size()) {
    fail_to_write("write", file_, last_error());
  }
  pending_.clear();
}

void RecordFileWriter::close() {
  append_record_end(pending_);
  flush();
  errno = 0;
  if (std::fclose(out_.release()) != 0) fail_to_write("write", file_, last_error());
}

RecordFileReader::RecordFileReader(std::filesystem::path file, std::string_view what,
                                   size_t block_bytes)
    : file_(std::move(file)), what_(what), block_(std::max<size_t>(block_bytes, 16)) {
  try {
    in_ = platform::open_regular_file(file_, fmt::format("read {} from", what_));
  } catch (const std::system_error&) {
    fail();
  }
}

void RecordFileReader::fail() const {
  throw std::runtime_error(
      fmt::format("cannot read the {} kept in {}", what_, platform::path_text(file_)));
}

std::string_view RecordFileReader::take_bytes(size_t size) {
  // The block is refilled only when it holds too little. With 3 bytes left and 8 wanted, the 3
  // move to the front, the file fills the space behind them, and a block too small for the request
  // grows first. This moves the bytes that earlier views point to.
  if (end_ - read_ < size) {
    // Keep the rest of the block and read on behind it.
    const size_t rest = end_ - read_;
    std::memmove(block_.data(), block_.data() + read_, rest);
    if (block_.size() < size) block_.resize(size);
    const size_t got = std::fread(block_.data() + rest, 1, block_.size() - rest, in_.get());
    read_ = 0;
    end_ = rest + got;
    if (end_ < size) fail();
  }
  const std::string_view bytes(block_.data() + read_, size);
  read_ += size;
  return bytes;
}

bool RecordFileReader::next_record() {
  uint32_t length;
  std::memcpy(&length, take_bytes(sizeof length).data(), sizeof length);
  if (length == kEndMark) return false;
  // take_bytes leaves the bytes it returned just before `read_`, even after a refill, so stepping
  // back is possible.
  read_ -= sizeof length;  // the first field's length, read again by text()
  return true;
}

std::string_view RecordFileReader::text() {
  uint32_t length;
  std::memcpy(&length, take_bytes(sizeof length).data(), sizeof length);
  return take_bytes(length);
}

int64_t RecordFileReader::number() {
  int64_t number;
  std::memcpy(&number, take_bytes(sizeof number).data(), sizeof number);
  return number;
}

RecordBytesReader::RecordBytesReader(std::string_view bytes, std::string_view what)
    : bytes_(bytes), what_(what) {}

void RecordBytesReader::fail() const {
  throw std::runtime_error(fmt::format("cannot read the {} kept in memory", what_));
}

std::string_view RecordBytesReader::take_bytes(size_t size) {
  // `read_` never passes the end, as seek checks it too, so the subtraction cannot wrap around.
  if (bytes_.size() - read_ < size) fail();
  const std::string_view taken = bytes_.substr(read_, size);
  read_ += size;
  return taken;
}

bool RecordBytesReader::next_record() {
  uint32_t length;
  std::memcpy(&length, take_bytes(sizeof length).data(), sizeof length);
  if (length == kEndMark) return false;
  read_ -= sizeof length;  // the first field's length, read again by text()
  // Set only for a real record: at the end mark record_position() still names the last one.
  record_ = read_;
  return true;
}

// The fields can be read right after this; calling next_record first starts the same record.
void RecordBytesReader::seek(size_t record_position) {
  if (record_position > bytes_.size()) fail();
  read_ = record_position;
  record_ = record_position;
}

std::string_view RecordBytesReader::text() {
  uint32_t length;
  std::memcpy(&length, take_bytes(sizeof length).data(), sizeof length);
  return take_bytes(length);
}

int64_t RecordBytesReader::number() {
  int64_t number;
  std::memcpy(&number, take_bytes(sizeof number).data(), sizeof number);
  return number;
}

}  // namespace kessalo
