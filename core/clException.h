// The exception family: clException carries a message and an error code,
// clWinException adds the system's text for a system error code, and every
// class family throws its own thin clX subclass.
//
// Messages read "Class::Method(): detail". A method that catches a lower-level
// exception rethrows its own family's class with its own prefix before the
// caught text and error code 0 (see clRethrow below).
#pragma once

#include <exception>
#include <string>

class clException : public std::exception
{
public:
    // Error code 0; the message is the text passed.
    explicit clException(const char *cpMessage);
    explicit clException(const std::string &strMessage);
    // Stores iErrno as the error code and, unless it is 0 (no failed system
    // call behind the error), appends ": " and its run-time text.
    clException(const char *cpMessage, int iErrno);
    clException(const std::string &strMessage, int iErrno);
    // Stores iCode, a code outside the errno numbering (the resolver's, say),
    // and appends ": " and cpCodeText; a null cpCodeText appends nothing.
    clException(const std::string &strMessage, int iCode, const char *cpCodeText);
    clException(const clException &) = default;
    clException &operator=(const clException &) = default;
    ~clException() override = default;

    const char *what() const noexcept override;
    // Appends ": " and the run-time library's text for the stored code.
    virtual void AppendErrnoText();
    int GetErrorCode() const noexcept { return iErrorCode; }

protected:
    struct WinTag {};
    clException(WinTag, const std::string &strMessage, int iCode);

    int iErrorCode;
    std::string strMessage;
};

class clWinException : public clException
{
public:
    explicit clWinException(const char *cpMessage);
    explicit clWinException(const std::string &strMessage);
    // Stores iSysCode as the error code and appends ": " and the system's text
    // for it; 0 and a code the system has no text for leave the message as it
    // is.
    clWinException(const char *cpMessage, int iSysCode);
    clWinException(const std::string &strMessage, int iSysCode);
    clWinException(const clWinException &) = default;
    clWinException &operator=(const clWinException &) = default;

    // Appends ": " and the system's text for iSysCode, when it is not 0 and
    // the system has one.
    virtual void AppendWin32Text(int iSysCode);
};

// Throws X with cpPrefix ("Class::Method(): ") before the caught text, code 0.
template <class X>
[[noreturn]] void clRethrow(const char *cpPrefix, const std::exception &e)
{
    throw X(std::string(cpPrefix) + e.what());
}

// Throws X with cpPrefix followed by "unknown exception", for catch-all handlers.
template <class X>
[[noreturn]] void clRethrowUnknown(const char *cpPrefix)
{
    throw X(std::string(cpPrefix) + "unknown exception");
}

#define CL_EXCEPTION(Name, Base)       \
    class Name : public Base           \
    {                                  \
    public:                            \
        using Base::Base;              \
    }

// Core runtime and system services.
CL_EXCEPTION(clXString, clException);
CL_EXCEPTION(clXQueue, clException);
CL_EXCEPTION(clXFileIO, clWinException);
CL_EXCEPTION(clXDirTree, clException);
CL_EXCEPTION(clXEnvironment, clWinException);
CL_EXCEPTION(clXThread, clWinException);
CL_EXCEPTION(clXThreadPool, clWinException);
CL_EXCEPTION(clXXml, clException);

// System-error families.
CL_EXCEPTION(clXTransport, clWinException);
CL_EXCEPTION(clXASIOEngine, clWinException);
CL_EXCEPTION(clXWinEngine, clWinException);

// Audio transports.
CL_EXCEPTION(clXReadAudio, clXTransport);
CL_EXCEPTION(clXReadDSD, clXTransport);
CL_EXCEPTION(clXReadFLAC, clXTransport);
CL_EXCEPTION(clXReadRAW, clXTransport);
CL_EXCEPTION(clXReadWAV, clXTransport);
CL_EXCEPTION(clXReadWV, clXTransport);
CL_EXCEPTION(clXReadMP3, clXTransport);
CL_EXCEPTION(clXRipdisc, clXTransport);

// Families with run-time error numbers.
CL_EXCEPTION(clXTarvanelEngine, clException);
CL_EXCEPTION(clXAudioEngine, clException);
CL_EXCEPTION(clXMatrixPlugin, clException);
CL_EXCEPTION(clXWave, clException);
CL_EXCEPTION(clXDSD, clException);
CL_EXCEPTION(clXStreamWriter, clException);
CL_EXCEPTION(clXID3tag, clException);
CL_EXCEPTION(clXStreamReader, clException);
CL_EXCEPTION(clXContentDSD, clException);
CL_EXCEPTION(clXWriteWV, clException);
CL_EXCEPTION(clXWriteMP3, clException);
CL_EXCEPTION(clXWriteFLAC, clException);
CL_EXCEPTION(clXSocket, clException);
CL_EXCEPTION(clXSocketAddr, clException);
CL_EXCEPTION(clXDither, clException);
CL_EXCEPTION(clXInterpolator, clException);
CL_EXCEPTION(clXFilter, clException);

CL_EXCEPTION(clXNetEngine, clXAudioEngine);
CL_EXCEPTION(clXNullEngine, clXAudioEngine);
CL_EXCEPTION(clXDSF, clXContentDSD);
CL_EXCEPTION(clXDSDIFF, clXContentDSD);
CL_EXCEPTION(clXSocketError, clXSocket);
// A receive found no byte within the socket's receive time-out.
CL_EXCEPTION(clXSocketTimeout, clXSocket);
CL_EXCEPTION(clXSocketTLS, clXSocket);

#undef CL_EXCEPTION
