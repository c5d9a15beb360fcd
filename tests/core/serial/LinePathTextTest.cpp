/*
 * Compares the sentence linePathText makes of a serial path and a baud rate with the exact wording
 * expected for UARTs, a USB adapter, a pseudo-terminal and a path left at its defaults.
 */
#include "core/serial/LinePathText.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

// What each path holds back of a time reply (ten bytes at 9600 baud): a FIFO's trigger less the
// first byte, or the whole reply and the FIFO's time-out when the trigger is beyond it.
TEST(LinePathText, NamesThePathAndWhatItHoldsBack) {
    auto uart = [](int trigger) {
        SerialLinePath p;
        p.kind = SerialLinePath::Kind::Uart;
        p.chip = "16550A";
        // Zero stands for a trigger that is not known, and the text then gives no holding time.
        p.receiveTrigger = trigger;
        return p;
    };
    SerialLinePath usb;
    usb.kind = SerialLinePath::Kind::UsbAdapter;
    usb.chip = "ftdi_sio";
    usb.latencyTimerMs = 1;
    usb.madeFast = true;
    SerialLinePath pty;
    pty.kind = SerialLinePath::Kind::PseudoTerminal;
    struct Case {
        // One character is ten bits, 1.04 ms at 9600 baud. Trigger 8 holds the first byte for the
        // seven after it, 7 x 1.04 = 7.3 ms, and twice that at 4800. Trigger 14 is beyond a
        // ten-byte reply, so nine more characters and a time-out of four pass: 13 x 1.04 = 13.5
        // ms.
        SerialLinePath path;
        int baud;
        const char* text;
    } cases[] = {
        {uart(1), 9600, "UART 16550A, receive trigger 1 byte: hands each byte over as it comes"},
        {uart(8), 9600,
         "UART 16550A, receive trigger 8 bytes: holds a time reply's first byte 7.3 ms; dated "
         "out from the bytes each read returns (rx_trig_bytes 1 holds none)"},
        {uart(14), 9600,
         "UART 16550A, receive trigger 14 bytes: holds a time reply's first byte 13.5 ms; dated "
         "out from the bytes each read returns (rx_trig_bytes 1 holds none)"},
        {uart(8), 4800,
         "UART 16550A, receive trigger 8 bytes: holds a time reply's first byte 14.6 ms; dated "
         "out from the bytes each read returns (rx_trig_bytes 1 holds none)"},
        {uart(0), 9600,
         "UART 16550A: receive trigger not known; dated out from the bytes each read returns"},
        {usb, 9600,
         "USB adapter (ftdi_sio), latency timer 1 ms (low latency while open): holds bytes up to "
         "1 ms; dated out from the bytes each read returns"},
        {pty, 9600,
         "pseudo-terminal: bytes come as they are written; a reply written in one piece is dated "
         "to within its length"},
        {SerialLinePath{}, 9600,
         "a port the system does not describe; dated out from the bytes each read returns"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linePathText(c.path, c.baud), c.text);
}

} // namespace
} // namespace tavrine
