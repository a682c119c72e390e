#pragma once
// The sound settings in the user's configuration folder ($XDG_CONFIG_HOME/sonivex, by default
// ~/.config/sonivex): the level each output device was calibrated to (calibration.ini, written
// by sonivex-calibrate) and the highest level a study may play at (researcher.ini, [sound]
// ceiling_db_spl). The program only reads them; no protocol holds them.
//
// calibration.ini keeps one entry per device, any name a device may have:
//     [devices]
//     1\name=pulse
//     1\db_spl=94.5
//     1\date=2025-05-14
//     size=1

#include <optional>
#include <string>

inline constexpr double kDefaultCeilingDbSpl = 90.0;

// What a sound level meter on its coupler read for the calibration tone on one device.
struct DeviceCalibration {
    double dbSpl = 0.0;
    std::string date;  // YYYY-MM-DD, the local date of the measurement
    friend bool operator==(const DeviceCalibration&, const DeviceCalibration&) = default;
};

std::string CalibrationFilePath();
std::string ResearcherSettingsFilePath();

// A level as typed or stored, in dB SPL: a number (a full stop or a comma before the decimals)
// from 0 to 160, nothing else around it but spaces. No value, and `error` says why, otherwise.
std::optional<double> ParseLevelDbSpl(const std::string& text, std::string& error);

// The calibration stored for `device`; none when there is none, or when the stored entry is
// damaged, which `problem` then names.
std::optional<DeviceCalibration> LoadCalibration(const std::string& device, std::string& problem);

// Stores the calibration of `device`, replacing an earlier one of the same device and keeping the
// others. False, and `error` says why, when the file cannot be written.
bool StoreCalibration(const std::string& device, const DeviceCalibration& calibration, std::string& error);

// [sound] ceiling_db_spl of researcher.ini; kDefaultCeilingDbSpl when it is not set, and also
// when it is not a level, which `problem` then names.
double LoadCeilingDbSpl(std::string& problem);
