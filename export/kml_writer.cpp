#include "export/kml_writer.h"

#include "export/kml_arrow.h"
#include "views/utf8_text.h"

CString CKmlWriter::FormatColour(int opacity, DWORD colour) {
    const DWORD alpha = static_cast<DWORD>(opacity) & 0xFF;
    return CStringFormat("%08X", static_cast<unsigned>((alpha << 24) | (colour & 0x00FFFFFF)));
}

CString CKmlWriter::WeekdayMark(CTime time) {
    static const char* const kMarks[] = {"(日)", "(月)", "(火)", "(水)", "(木)", "(金)", "(土)"};
    std::tm tm{};
    if (!time.GetLocalTm(tm) || tm.tm_wday < 0 || tm.tm_wday > 6) {
        return CString();
    }
    return J(kMarks[tm.tm_wday]);
}

CString CKmlWriter::BuildKmlHeader(CTime start) const {
    CString text =
        CStringFormat("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"%s\">\n", kKmlNamespace);
    text += "<Document><name>" + start.Format(J("%Y年 %m月 %d日")) + WeekdayMark(start) + "</name>\n";
    text += "<Style id=\"line_style\">\n";
    text +=
        "<LineStyle><color>" + colourText + "</color><width>" + widthText + "</width></LineStyle></Style>\n";
    return text;
}

CString CKmlWriter::BuildKmlPointsHead() {
    return J("<Folder><name>ポイント</name>\n");
}

CString CKmlWriter::BuildKmlFolderTail() {
    return "</Folder>\n";
}

CString CKmlWriter::BuildKmlRouteHead(const CString& title) {
    return J("<Folder><name>ルート</name>\n<Placemark><name>") + title +
           "</name>\n<styleUrl>#line_style</styleUrl>\n<LineString "
           "id=\"CarRoute\"><tessellate>1</tessellate>\n"
           "<coordinates>";
}

CString CKmlWriter::BuildKmlRouteTail() {
    return "\n</coordinates></LineString>\n</Placemark>\n</Folder>\n";
}

CString CKmlWriter::BuildKmlDocumentTail() {
    return "</Document>\n</kml>\n";
}

bool CKmlWriter::AddRoutePoint(const double& latitude, const double& longitude) {
    routeCoordinates.AppendFormat("%.12f,%.12f,0 ", longitude, latitude);
    return true;
}

CString CKmlWriter::BuildPointPlacemark(CTime time, const double& latitude, const double& longitude,
                                        const double& speed, const double& heading, BYTE fromPulse,
                                        BYTE inKnots, double pulseSpeed) {
    CString text = "<Placemark><name>" + time.Format("%H:%M:%S") + "</name>\n";
    text += CStringFormat("<Style><IconStyle><color>FF00FF00</color><scale>0.8</scale><Icon><href>%s</href>"
                          "</Icon><heading>%.0f</heading></IconStyle></Style>\n",
                          kKmlArrowFileName, heading);
    text += CStringFormat("<Point><coordinates>%.12f,%.12f,0</coordinates></Point>\n", longitude, latitude);
    text += J("<description><![CDATA[<table><tr><td>日付</td><td>") + time.Format(J("%Y年%m月%d日")) +
            WeekdayMark(time) + J("</td></tr><tr><td>時刻</td><td>") + time.Format(J("%H時%M分%S秒"));
    double value = speed;
    if (fromPulse != 0) {
        text += J("</td></tr><tr><td>速度(車速パルス値)</td><td>");
        value = pulseSpeed;
    } else {
        text += J("</td></tr><tr><td>速度(GPS値)</td><td>");
    }
    text += inKnots != 0 ? CStringFormat("%.1fknot", value * kKnotsPerKmh) : CStringFormat("%.1fkm/h", value);
    text += J("</td></tr><tr><td>進行方向</td><td>") + CStringFormat("%.1f", heading) + J("度") +
            "</td></tr></table>]]></description>\n";
    text += CStringFormat("<LookAt><longitude>%.12f</longitude><latitude>%.12f</latitude><tilt>50</tilt>"
                          "<range>400</range><heading>%.0f</heading></LookAt>\n</Placemark>\n",
                          longitude, latitude, heading);
    return text;
}
