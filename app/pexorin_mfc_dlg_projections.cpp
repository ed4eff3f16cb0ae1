// The projections of surround pictures: the six commands of the front or single picture (menu
// 201, the surround buttons, the display button) and the six of the second picture (picture
// menus 211 and 212), each a plan of the projection rules.
#include "app/commands/projection_rules.h"
#include "app/pexorin_mfc_dlg.h"

using viewcmd::Projection;

void CPexorin_MFCDlg::RunProjection(BYTE command) {
    ApplyViewChange(viewcmd::DecideProjection(static_cast<Projection>(command), ViewInputNow()));
}

void CPexorin_MFCDlg::RunSecondProjection(BYTE command) {
    ApplyViewChange(viewcmd::DecideSecondProjection(static_cast<Projection>(command), ViewInputNow()));
}

void CPexorin_MFCDlg::OnBnClickedFisheye() {
    RunProjection(static_cast<BYTE>(Projection::Fisheye));
}

void CPexorin_MFCDlg::OnBnClickedFlat() {
    RunProjection(static_cast<BYTE>(Projection::Flat));
}

void CPexorin_MFCDlg::OnBnClickedPanorama() {
    RunProjection(static_cast<BYTE>(Projection::Panorama));
}

void CPexorin_MFCDlg::OnBnClickedRing() {
    RunProjection(static_cast<BYTE>(Projection::Ring));
}

void CPexorin_MFCDlg::OnBnClickedDome() {
    RunProjection(static_cast<BYTE>(Projection::Dome));
}

void CPexorin_MFCDlg::OnBnClickedVRPanorama() {
    RunProjection(static_cast<BYTE>(Projection::VrPanorama));
}

void CPexorin_MFCDlg::OnCameraFisheye() {
    RunSecondProjection(static_cast<BYTE>(Projection::Fisheye));
}

void CPexorin_MFCDlg::OnCameraFlat() {
    RunSecondProjection(static_cast<BYTE>(Projection::Flat));
}

void CPexorin_MFCDlg::OnCameraPanorama() {
    RunSecondProjection(static_cast<BYTE>(Projection::Panorama));
}

void CPexorin_MFCDlg::OnCameraRing() {
    RunSecondProjection(static_cast<BYTE>(Projection::Ring));
}

void CPexorin_MFCDlg::OnCameraDome() {
    RunSecondProjection(static_cast<BYTE>(Projection::Dome));
}

void CPexorin_MFCDlg::OnCameraVRPanorama() {
    RunSecondProjection(static_cast<BYTE>(Projection::VrPanorama));
}
