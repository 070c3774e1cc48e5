#pragma once

#include <QString>
#include <cstdint>

// The names and values several windows share. A window never spells these
// itself: it takes them from here.

// Device models that select model behaviour (DeviceModel).
namespace models {
inline const QString Model415 = QStringLiteral("415 / 627");
inline const QString Mx40 = QStringLiteral("MX40");
inline const QString SplitterBox = QStringLiteral("Splitter Box");
} // namespace models

// Customer codes that select an edition (CustomerCode, CurrentCustomer).
namespace customers {
// The maker's own edition.
inline const QString Maker = QStringLiteral("3030");
// KALDEN, the edition stored on the first start.
inline const QString Kalden = QStringLiteral("1349");
// MERIDALLO.
inline const QString Meridallo = QStringLiteral("6472");
} // namespace customers

// The two serial settings the controller and its bootloader speak.
namespace lines {
inline const QString Slow = QStringLiteral("9600,N,8,1");
inline const QString Fast = QStringLiteral("38400,N,8,1");
} // namespace lines

// Result codes of the window protocol.
namespace results {
inline constexpr std::int16_t DataReply = 0;
inline constexpr std::int16_t NoReply = -1;
inline constexpr std::int16_t BadData = -2;
inline constexpr std::int16_t Ack = 6;
inline constexpr std::int16_t NoSuchWindow = '2';
inline constexpr std::int16_t DataTypeError = '3';
inline constexpr std::int16_t ValueOutOfRange = '4';
inline constexpr std::int16_t WindowDisabled = '5';
} // namespace results

// BootType once a bootloader answered.
inline const QString NewBoot = QStringLiteral("NEWBOOT");

// BackupState: how a device job's backup decision stands.
namespace backupstate {
inline constexpr std::uint8_t Declined = 0;
inline constexpr std::uint8_t Done = 1;
inline constexpr std::uint8_t Undecided = 2;
} // namespace backupstate

// The port number of setting "Port" in section "Settings" (default 1), read
// once for every window that opens the port. RuntimeError
// (InvalidPortSetting) naming the setting when it is no port number.
int portSetting();

// PortNumber: the text of setting "Port" without surrounding blanks (default
// "1"), as the windows show it in their port captions.
QString portNumberText();
