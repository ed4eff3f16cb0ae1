// The web addresses the program names: the home page of the information menu is the project's
// own; the map service's terms of use and privacy policy are the pages of the service the map
// pages draw on. (The KML tracks name no host: their arrow picture lies beside them.)
#pragma once

namespace web_addresses {

constexpr const char* kHomePage = "https://corvane.example/";
constexpr const char* kMapTermsOfUse = "https://www.google.com/help/terms_maps/";
constexpr const char* kMapPrivacyPolicy = "https://policies.google.com/privacy";

} // namespace web_addresses
