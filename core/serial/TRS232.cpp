#include "core/serial/TRS232.h"

#include "core/UConst.h"

#include <cctype>
#include <utility>

namespace tavrine {

TRS232::TRS232(SerialPortOpener& opener, const Clock& clock) : opener_(opener), clock_(clock) {}

void TRS232::Setup(const std::string& portName, int baudRate) {
    SetPort(portName);
    SetBaudRate(baudRate);
}

void TRS232::SetPort(const std::string& portName) {
    bool valid = portName.size() == 4 &&
                 std::toupper(static_cast<unsigned char>(portName[0])) == 'C' &&
                 std::toupper(static_cast<unsigned char>(portName[1])) == 'O' &&
                 std::toupper(static_cast<unsigned char>(portName[2])) == 'M' &&
                 portName[3] >= '1' && portName[3] <= '9';
    FPortName = valid ? std::string("COM") + portName[3] : "COM1";
}

void TRS232::SetBaudRate(int baudRate) {
    FBaudRate = (baudRate == 4800 || baudRate == 9600) ? baudRate : 9600;
}

bool TRS232::Open() {
    if (FOpened) return false;
    SerialOpenResult opened = opener_.open(FPortName, FBaudRate);
    FLastOpenFailure = std::move(opened.failure);
    if (!opened.device) return false;
    FHandle = std::move(opened.device);
    FOpened = true;
    return true;
}

std::unique_ptr<PortReservation> TRS232::ReservePort() {
    return opener_.reserve(FPortName);
}

bool TRS232::Close() {
    if (!FOpened) return false;
    bool closed = FHandle->close();
    FOpened = !closed;
    if (closed) FHandle.reset();
    return closed;
}

bool TRS232::Send(const std::string& text) {
    if (!FOpened || text.size() > static_cast<std::size_t>(OutQueueSize)) return false;
    return FHandle->write(text);
}

std::string TRS232::ReadLine() {
    FLastLineComplete = false;
    if (!FOpened) return {};
    char byte = 0;
    const bool got = FHandle->readByte(FirstByteTimeout, byte);
    FLastRecvTick = clock_.tickCount();
    FLastRecvBootNs = clock_.bootNanoseconds() - FHandle->characterTime().count();
    std::string result;
    if (!got) return result;
    result += byte;
    std::size_t bytesRead = 1;
    while (byte != '\n' && bytesRead < MaxLineLength) {
        if (!FHandle->readByte(NextByteTimeout, byte)) break;
        ++bytesRead;
        if (byte != '\n' && byte != '\r') result += byte;
    }
    FLastLineComplete = byte == '\n';
    return result;
}

std::string TRS232::Query(const std::string& command) {
    if (!Send(command)) return {};
    return ReadLine();
}

int TRS232::InQueueCount() {
    if (!FOpened) return 0;
    return FHandle->inQueueCount();
}

} // namespace tavrine
