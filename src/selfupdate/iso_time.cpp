/*
 * Parses the ISO date-times that bound an envelope's validity. A small cursor, Reader, walks the
 * text and throws one ValueError for any mismatch. parse_iso_datetime reads and checks the date,
 * then an optional clock time, a fraction and an offset. It adds each part to a microsecond UTC
 * time point. A text without an offset yields nothing, because it cannot be placed on the UTC
 * line.
 */
#include "selfupdate/iso_time.h"

#include <string>

#include "core/errors.h"

namespace korva::selfupdate {

namespace {

using namespace std::chrono;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Exactly `count` decimal digits as a number.
    int digits(std::size_t count) {
        // The subtraction cannot wrap, because position_ only moves past characters already
        // checked to exist.
        if (text_.size() - position_ < count) fail();
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[position_ + i];
            if (c < '0' || c > '9') fail();
            value = value * 10 + (c - '0');
        }
        position_ += count;
        return value;
    }

    void expect(char c) {
        if (!take(c)) fail();
    }

    bool take(char c) {
        if (at_end() || text_[position_] != c) return false;
        ++position_;
        return true;
    }

    bool at_end() const { return position_ == text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[position_]; }

    [[noreturn]] void fail() const { throw ValueError("Invalid isoformat string: '" + std::string(text_) + "'"); }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// Hours, minutes and optional seconds as a duration; `limit_hours` bounds the hour.
seconds clock_time(Reader& in, int limit_hours) {
    const int h = in.digits(2);
    in.expect(':');
    const int m = in.digits(2);
    int s = 0;
    if (in.take(':')) s = in.digits(2);
    // The hour must be below limit_hours, so "24:00" fails. Minutes and seconds are capped at 59,
    // so a leap second "60" is rejected.
    if (h >= limit_hours || m > 59 || s > 59) in.fail();
    return hours(h) + minutes(m) + seconds(s);
}

}  // namespace

std::optional<IsoMoment> parse_iso_datetime(std::string_view text) {
    Reader in(text);
    const int y = in.digits(4);
    in.expect('-');
    const unsigned mo = static_cast<unsigned>(in.digits(2));
    in.expect('-');
    const unsigned d = static_cast<unsigned>(in.digits(2));
    const year_month_day date{year(y), month(mo), day(d)};
    // ok() rejects impossible dates such as 2026-02-30 or month 13.
    if (!date.ok()) in.fail();
    IsoMoment moment = sys_days(date);
    if (in.at_end()) return std::nullopt;  // a date alone has no offset

    // A space is accepted in place of 'T' as the date-time separator.
    if (!in.take('T') && !in.take(' ')) in.fail();
    moment += clock_time(in, 24);
    if (in.take('.')) {
        int count = 0;
        std::int64_t fraction = 0;
        while (in.peek() >= '0' && in.peek() <= '9') {
            // At most six fraction digits are allowed, which is microsecond precision; a seventh
            // digit fails rather than being rounded.
            if (++count > 6) in.fail();
            fraction = fraction * 10 + in.digits(1);
        }
        if (count == 0) in.fail();
        // The fraction is scaled up to microseconds: ".5" reads as 5 with count 1, becomes 500000,
        // and adds half a second.
        for (int i = count; i < 6; ++i) fraction *= 10;
        moment += microseconds(fraction);
    }
    if (in.at_end()) return std::nullopt;

    if (in.take('Z')) {
        if (!in.at_end()) in.fail();
        return moment;
    }
    const bool ahead = in.take('+');
    if (!ahead) in.expect('-');
    const seconds offset = clock_time(in, 24);
    if (!in.at_end()) in.fail();
    // A '+' offset means local time is ahead of UTC, so the offset is subtracted: 12:00+03:00
    // gives 09:00 UTC. A '-' offset is added. The offset goes through clock_time, so it may carry
    // seconds.
    return ahead ? moment - offset : moment + offset;
}

}  // namespace korva::selfupdate
