#include "Veltrane/Services/ProcessCommandOutput.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace veltrane {

ProcessCommandDataBuffer::ProcessCommandDataBuffer(ProcessCommandOutputPolicy::Retention retention)
    : retention_(retention) {}

void ProcessCommandDataBuffer::append(std::span<const std::uint8_t> piece) {
    if (piece.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto limit = static_cast<std::size_t>(retention_.limit());
    const std::size_t current = data_.size();
    const std::size_t n = piece.size();
    if (!overflowed_) {
        overflowed_ = current + n > limit;
    }
    if (retention_.kind == ProcessCommandOutputPolicy::Retention::Kind::complete) {
        const std::size_t room = limit > current ? limit - current : 0;
        const std::size_t taken = std::min(room, n);
        data_.insert(data_.end(), piece.begin(),
                     piece.begin() + static_cast<std::ptrdiff_t>(taken));
        return;
    }
    if (n < limit) {
        if (current + n > limit) {
            data_.erase(data_.begin(),
                        data_.begin() + static_cast<std::ptrdiff_t>(current + n - limit));
        }
        data_.insert(data_.end(), piece.begin(), piece.end());
    } else {
        data_.assign(piece.end() - static_cast<std::ptrdiff_t>(limit), piece.end());
    }
}

Data ProcessCommandDataBuffer::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

bool ProcessCommandDataBuffer::overflowed() const {
    std::lock_guard lock(mutex_);
    return overflowed_;
}

ProcessPipeOutputCollector::ProcessPipeOutputCollector(int outputDescriptor, int errorDescriptor,
                                                       ProcessCommandOutputHandler outputHandler,
                                                       const ProcessCommandOutputPolicy& policy)
    : output_{outputDescriptor}
    , error_{errorDescriptor}
    , outputHandler_(std::move(outputHandler))
    , outputBuffer_(policy.standardOutput)
    , errorBuffer_(policy.standardError) {
    for (const int descriptor : {outputDescriptor, errorDescriptor}) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags != -1) {
            (void)::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
        }
    }
}

ProcessPipeOutputCollector::~ProcessPipeOutputCollector() {
    closeDescriptors();
}

ProcessPipeOutputCollector::Stream&
ProcessPipeOutputCollector::stream(ProcessCommandOutputStream which) {
    return which == ProcessCommandOutputStream::standardOutput ? output_ : error_;
}

ProcessCommandDataBuffer&
ProcessPipeOutputCollector::mutableBuffer(ProcessCommandOutputStream which) {
    return which == ProcessCommandOutputStream::standardOutput ? outputBuffer_ : errorBuffer_;
}

const ProcessCommandDataBuffer&
ProcessPipeOutputCollector::buffer(ProcessCommandOutputStream which) const {
    return which == ProcessCommandOutputStream::standardOutput ? outputBuffer_ : errorBuffer_;
}

int ProcessPipeOutputCollector::readableDescriptor(ProcessCommandOutputStream which) const {
    std::lock_guard lock(stopMutex_);
    const Stream& s = which == ProcessCommandOutputStream::standardOutput ? output_ : error_;
    return didStop_ || !s.open ? -1 : s.descriptor;
}

bool ProcessPipeOutputCollector::isStopped() const {
    std::lock_guard lock(stopMutex_);
    return didStop_;
}

void ProcessPipeOutputCollector::deliver(ProcessCommandOutputStream which,
                                         std::span<const std::uint8_t> piece) {
    mutableBuffer(which).append(piece);
    if (outputHandler_) {
        outputHandler_(which, piece);
    }
}

void ProcessPipeOutputCollector::handleReadable(ProcessCommandOutputStream which) {
    std::lock_guard lock(stopMutex_);
    Stream& s = stream(which);
    if (didStop_ || !s.open || s.descriptor < 0) {
        return;
    }
    ssize_t count = 0;
    do {
        count = ::read(s.descriptor, readBuffer_.data(), readBuffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0 && errno == EAGAIN) {
        return; // Nothing after all; the loop asks again.
    }
    if (count <= 0) {
        s.open = false; // End of file, or a read error that ends this stream.
        return;
    }
    deliver(which, std::span(readBuffer_.data(), static_cast<std::size_t>(count)));
}

void ProcessPipeOutputCollector::drain(ProcessCommandOutputStream which) {
    Stream& s = stream(which);
    if (!s.open || s.descriptor < 0) {
        return;
    }
    s.open = false;
    const int flags = ::fcntl(s.descriptor, F_GETFL);
    if (flags == -1 || ::fcntl(s.descriptor, F_SETFL, flags | O_NONBLOCK) == -1) {
        return;
    }
    for (;;) {
        const ssize_t count = ::read(s.descriptor, readBuffer_.data(), readBuffer_.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return; // End of file, nothing pending (a descendant holds the pipe), or an error.
        }
        deliver(which, std::span(readBuffer_.data(), static_cast<std::size_t>(count)));
    }
}

void ProcessPipeOutputCollector::stop() {
    std::lock_guard lock(stopMutex_);
    didStop_ = true;
}

void ProcessPipeOutputCollector::finish() {
    std::lock_guard lock(stopMutex_);
    if (didStop_) {
        return;
    }
    didStop_ = true;
    drain(ProcessCommandOutputStream::standardOutput);
    drain(ProcessCommandOutputStream::standardError);
    closeDescriptors();
}

void ProcessPipeOutputCollector::closeDescriptors() {
    for (Stream* s : {&output_, &error_}) {
        if (s->descriptor >= 0) {
            (void)::close(s->descriptor);
            s->descriptor = -1;
        }
        s->open = false;
    }
}

ProcessCommandResult ProcessPipeOutputCollector::makeResult(std::int32_t exitStatus) const {
    using Kind = ProcessCommandOutputPolicy::Retention::Kind;
    for (const auto which :
         {ProcessCommandOutputStream::standardOutput, ProcessCommandOutputStream::standardError}) {
        const ProcessCommandDataBuffer& b = buffer(which);
        if (b.retention().kind == Kind::complete && b.overflowed()) {
            throw ProcessCommandError::outputLimitExceeded(which, b.retention().limit());
        }
    }
    ProcessCommandResult result;
    result.standardOutput = outputBuffer_.data();
    result.standardError = errorBuffer_.data();
    result.terminationStatus = exitStatus;
    result.standardOutputTruncated = outputBuffer_.overflowed();
    result.standardErrorTruncated = errorBuffer_.overflowed();
    return result;
}

std::vector<std::string> ProcessCommandLineBuffer::append(std::string_view piece) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = piece.find('\n', start);
        const bool last = feed == std::string_view::npos;
        const std::string_view component =
            piece.substr(start, last ? std::string_view::npos : feed - start);
        if (discardsOverlongLine) {
            if (!last) {
                partialLine.clear();
                discardsOverlongLine = false;
            }
        } else if (partialLine.size() + component.size() <= maximumLineBytes) {
            partialLine.append(component);
            if (!last) {
                lines.push_back(std::move(partialLine));
                partialLine.clear();
            }
        } else {
            partialLine.clear();
            discardsOverlongLine = last;
        }
        if (last) {
            break;
        }
        start = feed + 1;
    }
    return lines;
}

} // namespace veltrane
