// The tips of the map pages' buttons, in the window's language. A button names what it does in a
// tip of the page's own instead of a title: the page engine's tooltip of a title stays on the
// screen when the mouse leaves the map over the window's own controls, where the page's tip goes as
// the mouse leaves the button or the page. labelControls takes [selector, text] pairs, or
// [selector, text, area] where the tip belongs to a larger area than the button.
function hideControlTip() {
  var tip = document.getElementById("control_tip");
  if (tip) {
    tip.style.display = "none";
  }
}

function showControlTip(text, area) {
  var tip = document.getElementById("control_tip");
  if (!tip) {
    tip = document.createElement("div");
    tip.id = "control_tip";
    document.body.appendChild(tip);
  }
  tip.textContent = text;
  tip.style.display = "block";
  var r = area.getBoundingClientRect();
  var top = r.bottom + 4 + tip.offsetHeight <= window.innerHeight ? r.bottom + 4 : r.top - 4 - tip.offsetHeight;
  var left = Math.min(r.left, window.innerWidth - tip.offsetWidth - 2);
  tip.style.left = Math.max(left, 2) + "px";
  tip.style.top = Math.max(top, 2) + "px";
}

function labelControls(tips) {
  for (var i = 0; i < tips.length; ++i) {
    var button = document.querySelector(tips[i][0]);
    var area = tips[i].length > 2 ? document.querySelector(tips[i][2]) : button;
    if (!button || !area) {
      continue;
    }
    button.removeAttribute("title");
    button.setAttribute("aria-label", tips[i][1]);
    (function (text, area) {
      area.addEventListener("mouseenter", function () { showControlTip(text, area); });
    })(tips[i][1], area);
    area.addEventListener("mouseleave", hideControlTip);
    area.addEventListener("mousedown", hideControlTip);
  }
}

// The mouse left the page, or the window lost the focus: no tip stays behind.
document.addEventListener("mouseout", function (e) {
  if (!e.relatedTarget) {
    hideControlTip();
  }
});
window.addEventListener("blur", hideControlTip);
