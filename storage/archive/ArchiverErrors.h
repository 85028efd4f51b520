#pragma once
// Failures of the archive component.  Every failure carries the text the user
// sees; EAbort is the silent abort of a cancelled prompt, which callers let
// pass without a message.

#include <stdexcept>
#include <string>

namespace tavro {

// The component's error class.
class EArchiver : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by the block layer.
class EArchiverCompress : public EArchiver {
public:
    using EArchiver::EArchiver;
};
class EArchiverUncompress : public EArchiver {
public:
    using EArchiver::EArchiver;
};
class EArchiverBadCRC : public EArchiver {
public:
    using EArchiver::EArchiver;
};
class EArchiverBadKey : public EArchiver {
public:
    using EArchiver::EArchiver;
};

// A stream that could not deliver or take the bytes asked of it (a file that
// ends inside a header, a full disk).  Not an EArchiver: it is the stream's own
// failure, as any reader of the file would meet it.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A name that holds a link, a folder or a device where only a regular file
// may be read.
class ENotRegularFile : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The user cancelled a prompt: the operation ends without any message.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace tavro
