#pragma once
// The texts the downloads page builds from byte counts and updater events: sizes, percentages,
// phase names, the shortened current file and the line with speed and time left.

#include <QString>

#include <cstdint>
#include <string>

namespace korva::ui::platform {

// "0.0 Б" … "1.5 ГБ": steps of 1024 up to terabytes, one decimal. Negative counts read as 0.
QString byte_form(double bytes);

// The whole percentage of done in total, 0 to 100, exact for counts of any size; 0 without a total.
int whole_percent(std::int64_t done, std::int64_t total);

// What a phase of the updater is called on the page: known phases by their Russian name, any
// other with underscores as spaces and each word capitalised.
QString phase_label(const std::string& phase);

// A network phase is one that moves bytes over the network.
bool is_network_phase(const std::string& phase);

// The current file as the detail line shows it: whole up to 69 characters, else "…" and its
// last 68.
QString shown_file(const QString& file);

// Remaining time as minutes ":" seconds in two digits ("2:05").
QString time_left(std::int64_t seconds);

}  // namespace korva::ui::platform
