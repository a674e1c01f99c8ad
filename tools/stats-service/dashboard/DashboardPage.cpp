/*
 * Builds the whole dashboard page as one string. RenderDashboard writes the document head with the
 * inline style, then the header, then the filter section, then the five sections that
 * DashboardSections draws from the same data, in a fixed order. The helpers in the anonymous
 * namespace each return a finished fragment. Every text that comes from reports, the filter or the
 * data's paths passes through HtmlEscape before it enters the markup; fixed labels and parameter
 * names are written as they are.
 */
#include "dashboard/DashboardPage.h"

#include "dashboard/DashboardSections.h"
#include "dashboard/HtmlText.h"

namespace {

// Light and calm on screen, black on white in print; the charts keep their
// colours on paper (print-color-adjust) because the bars are the point. On
// paper the filter form gives way to the sentence saying what is counted.
constexpr const char* kStyle = R"css(
:root{color-scheme:light}
body{font-family:system-ui,"DejaVu Sans",sans-serif;margin:0;color:#222;background:#f4f5f7;line-height:1.4}
header{background:#1f3a5f;color:#fff;padding:14px 24px;display:flex;align-items:center;gap:24px;flex-wrap:wrap}
header h1{font-size:1.35em;margin:0;flex:1 0 auto}
header span{overflow-wrap:anywhere}
header a,header button{color:#fff}
header form{margin:0}
header button{background:transparent;border:1px solid #fff;border-radius:4px;padding:3px 10px;font:inherit;cursor:pointer}
main{padding:16px 24px;max-width:1500px}
section{background:#fff;border:1px solid #dde1e6;border-radius:6px;padding:8px 20px 16px;margin:0 0 18px}
h2{font-size:1.2em;margin:10px 0 4px;color:#1f3a5f}
h3{font-size:1em;margin:14px 0 6px}
.columns{display:grid;grid-template-columns:repeat(auto-fit,minmax(560px,1fr));gap:0 28px}
.block{break-inside:avoid}
svg.chart{display:block;max-width:100%;height:auto;margin:4px 0 8px}
table{border-collapse:collapse;margin:4px 0 8px;font-size:.9em;min-width:320px}
caption{text-align:left;font-weight:600;color:#555;padding:2px 0 4px;font-size:.95em}
th,td{border-bottom:1px solid #e3e6ea;padding:3px 10px;text-align:left;vertical-align:top}
thead th{border-bottom:2px solid #b9c0c8;background:#f7f8fa}
tbody th{font-weight:normal;overflow-wrap:anywhere;max-width:28em}
tfoot th,tfoot td{font-weight:600;border-top:2px solid #b9c0c8}
.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
form.filter{display:flex;flex-wrap:wrap;gap:10px 18px;align-items:end}
form.filter label{display:flex;flex-direction:column;font-size:.9em;gap:2px}
form.filter input,form.filter select{font:inherit;padding:3px 6px;max-width:22em}
form.filter button{font:inherit;padding:4px 16px}
.summary{font-size:1.05em;margin:8px 0 0}
.notes{background:#fff4d6;border:1px solid #e0c060;border-radius:4px;padding:6px 12px;margin:10px 0 0}
.notes ul{margin:0;padding-left:1.2em}
.empty{color:#666;font-style:italic}
@media print{
 body{background:#fff}
 header{background:#fff;color:#000;border-bottom:2px solid #000;padding:0 0 8px}
 header a,header button,header form{display:none}
 #filter h2,form.filter{display:none}
 main{padding:0;max-width:none}
 section{border:none;padding:0;break-inside:auto}
 .columns{display:block}
 svg.chart{print-color-adjust:exact;-webkit-print-color-adjust:exact}
}
)css";

// Returns the attribute text with its leading space, so it can follow a quoted value directly; it
// is empty for an option that is not chosen.
std::string Selected(bool selected) {
    return selected ? " selected" : "";
}

std::string Choice(const char* name, const char* label, const std::vector<std::string>& known,
                   const std::optional<std::string>& current) {
    // The label and name are fixed texts from this file and are not escaped; only values taken
    // from the data are.
    std::string html = std::string("<label>") + label + "<select name=\"" + name + "\">";
    // The "any" option carries an empty value, which the filter parser reads as no filter; it is
    // chosen exactly when current holds nothing.
    html += "<option value=\"\"" + Selected(!current) + ">any</option>";
    bool listed = false;
    for (const std::string& value : known) {
        const bool selected = current && *current == value;
        // Records whether some known value matched, so the extra option below is added only when
        // none did.
        listed = listed || selected;
        html += "<option value=\"" + HtmlEscape(value) + "\"" + Selected(selected) + ">" + HtmlEscape(value) +
                "</option>";
    }
    // A value from the address that the store does not know still shows as chosen.
    if (current && !listed) {
        // Without this option the select would fall back to "any", and resubmitting the form would
        // silently drop the filter the address carried.
        html += "<option value=\"" + HtmlEscape(*current) + "\" selected>" + HtmlEscape(*current) + "</option>";
    }
    return html + "</select></label>\n";
}

std::string DayInput(const char* name, const char* label, const std::optional<std::string>& day) {
    // An absent day gives an empty value, which the date input shows as blank and which submits as
    // an empty "any" parameter.
    return std::string("<label>") + label + "<input type=\"date\" name=\"" + name + "\" value=\"" +
           HtmlEscape(day.value_or("")) + "\"></label>\n";
}

std::string Header(const DashboardData& data) {
    std::string html = "<header>\n<h1>Installation statistics</h1>\n";
    // Each header item appears only when its path is set; an empty reportListPath leaves the link
    // out.
    if (!data.reportListPath.empty()) {
        html += "<a href=\"" + HtmlEscape(data.reportListPath) + "\">All reports</a>\n";
    }
    if (!data.signedInUser.empty()) {
        html += "<span>Signed in as " + HtmlEscape(data.signedInUser) + "</span>\n";
        // Signing out is a POST form rather than a link; the print style hides it along with the
        // other header controls.
        html += "<form method=\"post\" action=\"" + HtmlEscape(data.signOutPath) +
                "\"><button type=\"submit\">Sign out</button></form>\n";
    }
    return html + "</header>\n";
}

// What the figures below count, in words, so a printed page says it too.
std::string Summary(const DashboardData& data, const DashboardFilter& filter) {
    std::string scope;
    // The wording depends on which bounds are set. With only a start day the sentence reads
    // "received from D on"; with neither bound the scope stays empty and the sentence gives just
    // the count.
    if (filter.fromDay && filter.toDay) {
        scope = " received from " + *filter.fromDay + " to " + *filter.toDay;
    } else if (filter.fromDay) {
        scope = " received from " + *filter.fromDay + " on";
    } else if (filter.toDay) {
        scope = " received up to " + *filter.toDay;
    }
    if (filter.version) scope += ", installer version \u201C" + *filter.version + "\u201D";
    if (filter.tag) scope += ", tag \u201C" + *filter.tag + "\u201D";
    // Only a count of exactly one takes the singular, so zero reads "0 reports".
    std::string text = FormatCount(data.totalReports) + (data.totalReports == 1 ? " report" : " reports") + scope + ".";
    if (!data.generatedAt.empty()) text += " Figures as of " + data.generatedAt + ".";
    // The sentence holds the filter's version and tag as typed, so it is escaped once as a whole
    // here rather than piece by piece above.
    return "<p class=\"summary\" id=\"summary\">" + HtmlEscape(text) + "</p>\n";
}

std::string FilterForm(const DashboardData& data, const DashboardFilter& filter) {
    // The form uses GET, so each view has its own address and can be linked; its action is the
    // escaped dashboardPath.
    std::string html = "<section id=\"filter\">\n<h2>Filter</h2>\n<form class=\"filter\" method=\"get\" action=\"" +
                       HtmlEscape(data.dashboardPath) + "\">\n";
    html += DayInput(kFilterFromParam, "From day", filter.fromDay);
    html += DayInput(kFilterToParam, "To day", filter.toDay);
    html += Choice(kFilterVersionParam, "Installer version", data.knownVersions, filter.version);
    html += Choice(kFilterTagParam, "Option or source tag", data.knownTags, filter.tag);
    // Clear links to the bare dashboardPath, which drops every query parameter and so every
    // filter.
    html += "<button type=\"submit\">Show</button>\n<a href=\"" + HtmlEscape(data.dashboardPath) + "\">Clear</a>\n";
    html += "</form>\n";
    // The notes box appears only when parsing ignored or changed a parameter; each note is escaped
    // as it is written.
    if (!filter.notes.empty()) {
        html += "<div class=\"notes\" role=\"note\"><ul>\n";
        for (const std::string& note : filter.notes) html += "<li>" + HtmlEscape(note) + "</li>\n";
        html += "</ul></div>\n";
    }
    // The summary sits inside the filter section, but outside the form, so it still prints when
    // the print style hides the form and the section heading.
    return html + Summary(data, filter) + "</section>\n";
}

}  // namespace

std::string RenderDashboard(const DashboardData& data, const DashboardFilter& filter) {
    // sections holds a reference to data, so it must not outlive this call; here both live only
    // for this render.
    const DashboardSections sections(data);
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>Installation statistics</title><style>";
    // The style text goes into the style element unescaped, so it must never contain a closing
    // style tag.
    page += kStyle;
    page += "</style></head>\n<body>\n" + Header(data) + "<main>\n";
    page += FilterForm(data, filter);
    // The order of these calls is the order of the sections on the page.
    page += sections.Funnel();
    page += sections.Failures();
    page += sections.Mirrors();
    page += sections.Speeds();
    page += sections.Audience();
    return page + "</main>\n</body></html>\n";
}
