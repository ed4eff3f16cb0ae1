// The web addresses the program names: the home page of the information menu and the arrow icon
// of the KML tracks are the project's own; the map service's terms of use and privacy policy are
// the pages of the service the map pages draw on.
#pragma once

namespace web_addresses {

constexpr const char* kHomePage = "https://corvane.example/";
// Every point placemark of a KML track shows this arrow, turned by the point's heading.
constexpr const char* kArrowIcon = "https://corvane.example/icon/arrow_r_2.png";
constexpr const char* kMapTermsOfUse = "https://www.google.com/help/terms_maps/";
constexpr const char* kMapPrivacyPolicy = "https://policies.google.com/privacy";

} // namespace web_addresses
