// The phone-number rules as a module of their own, loaded by phone_rules.cpp
// when a phone form first needs them: the library behind them and its own
// dependencies are large, and most starts never show a phone field.
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <cstring>
#include <string>

using i18n::phonenumbers::PhoneNumberUtil;

namespace {
int copyOut(const std::string &text, char *out, int size)
{
    if (!out || size <= 0 || int(text.size()) >= size)
        return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return int(text.size());
}
} // namespace

extern "C" __attribute__((visibility("default"))) int korv_phone_country_code_for_region(const char *region)
{
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(region ? region : "");
}

extern "C" __attribute__((visibility("default"))) int korv_phone_region_for_country_code(
    int code, char *out, int size)
{
    std::string region;
    PhoneNumberUtil::GetInstance()->GetRegionCodeForCountryCode(code, &region);
    return copyOut(region, out, size);
}

// 1 with the country code and the national significant number written, 0
// when the text does not parse as a number of that region.
extern "C" __attribute__((visibility("default"))) int korv_phone_parse(
    const char *text, const char *region, int *countryCode, char *national, int size)
{
    PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    i18n::phonenumbers::PhoneNumber parsed;
    if (util->Parse(text ? text : "", region ? region : "", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return 0;
    std::string digits;
    util->GetNationalSignificantNumber(parsed, &digits);
    if (copyOut(digits, national, size) < 0)
        return 0;
    *countryCode = parsed.country_code();
    return 1;
}
