// SPDX-License-Identifier: GPL-2.0-or-later
// Minimal recorder and media operations the burn job needs; the full ones (with the waiting
// window and the status polling) replace this file.
#include "BurnFunctionality.h"
#include "MessageDialog.h"
#include "ProjectClasses.h"

namespace quenda::engine {

bool TBurnFunctionality::RecorderPresent()
{
    // Any device state other than NDR_GONE counts as present; a missing handle or a gone device
    // gets the warning.
    if (m_deviceHandle && g_NeroApi.NeroIsDeviceReady(m_deviceHandle) != NDR_GONE)
        return true;
    platform::MessageDlg(QStringLiteral("Der von Ihnen gewählte Rekorder wurde entfernt. Bitte wählen Sie einen "
                                        "anderen Rekorder."),
                         platform::TMsgDlgType::mtWarning, platform::mbOK);
    return false;
}

bool TBurnFunctionality::WaitForDisc()
{
    // Does not wait: unless the device reports NDR_READY right now, the answer is false.
    if (!m_deviceHandle || g_NeroApi.NeroIsDeviceReady(m_deviceHandle) != NDR_READY)
        return false;
    NERO_CD_INFO *info = g_NeroApi.NeroGetCDInfo(m_deviceHandle, 0);
    const bool suits = info && DiscSuitsProject(info);
    if (info)
        g_NeroApi.NeroFreeMem(info);
    return suits;
}

bool TBurnFunctionality::DiscSuitsProject(const NERO_CD_INFO *info) const
{
    const model::TProject *project = model::CurrentProject();
    // A DVD project accepts media types sharing a bit with 12, other projects those sharing a bit
    // with 1; for example type 4 passes for a DVD project (4 & 12 = 4). The disc must also be
    // writeable and have free blocks.
    const NERO_MEDIA_TYPE mask = project && project->MediumType() == model::MediumTypeDvd ? 12 : 1;
    return info && (info->ncdiMediaType & mask) && info->ncdiIsWriteable && info->ncdiFreeCapacityInBlocks != 0;
}

// Both pointers are nulled after freeing, so a repeated call frees nothing twice.
void TBurnFunctionality::ForgetDisc()
{
    if (m_importedStamp)
        g_NeroApi.NeroFreeCDStamp(m_importedStamp);
    m_importedStamp = nullptr;
    if (m_discInfo)
        g_NeroApi.NeroFreeMem(m_discInfo);
    m_discInfo = nullptr;
}

} // namespace quenda::engine
