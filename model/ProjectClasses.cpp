// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProjectClasses.h"

#include "DiskTitle.h"

namespace quenda::model {

namespace {

// The current project's typed references, set and cleared together.
struct CurrentReferences
{
    TProject *Project = nullptr;
    TDataProject *Data = nullptr;
    TIsoDataProject *Iso = nullptr;
    TUdfDataProject *Udf = nullptr;
    TUdfIsoDataProject *UdfIso = nullptr;
};
// The program-wide state behind the Current* functions. Only SetCurrent writes it.
CurrentReferences g_current;

void SetCurrent(TProject *project, int32_t type)
{
    // Resetting first means that switching from an ISO project to a UDF one leaves no stale Iso
    // reference behind.
    g_current = CurrentReferences{};
    g_current.Project = project;
    // Data is set for every data project, whatever the type. dynamic_cast gives null for a null
    // project, which is how Close clears everything.
    g_current.Data = dynamic_cast<TDataProject *>(project);
    // Only the reference named by type is filled. Because TUdfIsoDataProject derives from
    // TIsoDataProject, the type, not the class, decides which of the two is set.
    if (type == ProjectTypeIso)
        g_current.Iso = dynamic_cast<TIsoDataProject *>(project);
    else if (type == ProjectTypeUdf)
        g_current.Udf = dynamic_cast<TUdfDataProject *>(project);
    else if (type == ProjectTypeUdfIso)
        g_current.UdfIso = dynamic_cast<TUdfIsoDataProject *>(project);
}

} // namespace

TProjectDate TProjectDate::FromDate(const QDate &date)
{
    return TProjectDate{static_cast<uint16_t>(date.year()), static_cast<uint16_t>(date.month()),
                        static_cast<uint16_t>(date.day())};
}

TProject::TProject(int32_t mediumType, const QDate &today)
    : m_mediumType(mediumType), m_creationDate(TProjectDate::FromDate(today)), m_projectTree(TFileInfo::Create())
{}

TProject::~TProject() = default;

uint32_t TProject::BurnFlags() const
{
    // Each set option adds its value to a base of 256. With the defaults (close session, write,
    // underrun protection) that gives 256 + 4 + 16 + 64 = 340; with simulate and write alone it
    // gives 262.
    uint32_t flags = 256;
    if (m_simulate)
        flags += 2;
    if (m_write)
        flags += 4;
    if (m_closeSession)
        flags += 16;
    if (m_bufUnderrunProt)
        flags += 64;
    if (m_disableEject)
        flags += 512;
    if (m_verify)
        flags += 1024;
    return flags;
}

QString TProject::TitleDatePart(const QDate &today) const
{
    // A manual date uses the stored title date and a creation date uses the project's creation
    // date; both are passed as year, month and day.
    if (m_titleDateType == TitleDateManual)
        return QStringLiteral("_") +
               FormatTitleDate(m_titleDateFormat, m_titleDate.Year, m_titleDate.Month, m_titleDate.Day);
    if (m_titleDateType == TitleDateCreation)
        return QStringLiteral("_") +
               FormatTitleDate(m_titleDateFormat, m_creationDate.Year, m_creationDate.Month, m_creationDate.Day);
    // Any other type, possible only in a hand-edited file, takes today's date.
    return QStringLiteral("_") + FormatTitleDate(m_titleDateFormat, today);
}

QString TProject::TitleCounterPart() const
{
    // The counter shown is the project's burn counter, not m_titleCounterValue.
    return QStringLiteral("_") + FormatTitleCounter(m_titleCounterStart, m_titleCounterIncrement, m_projectBurnCounter,
                                                    m_titleCounterMinLength);
}

TDataProject::TDataProject(int32_t mediumType, const QDate &today) : TProject(mediumType, today)
{
    m_diskName = QStringLiteral("Disk");
    m_isTitleDateAdded = false;
    m_isTitleCounterAdded = false;
    m_titleCounterStart = 1;
    m_titleCounterIncrement = 1;
    m_titleCounterMinLength = 3;
    m_titleCounterValue = 0;
    m_titleDateFormat = TitleDateDayMonthYear4;
    m_titleDateType = TitleDateCurrent;
    m_titleDate = TProjectDate::FromDate(today);
}

TIsoDataProject::TIsoDataProject(int32_t mediumType, const QDate &today) : TDataProject(mediumType, today) {}

uint32_t TIsoDataProject::IsoTrackFlags() const
{
    // The base is 8, so the default with Joliet on gives 9; mode 2 plus relaxed Joliet plus Joliet
    // gives 8 + 2 + 1 + 8192 = 8203.
    uint32_t flags = 8;
    if (m_useMode2)
        flags += 2;
    if (m_useJoliet)
        flags += 1;
    if (m_relaxJoliet)
        flags += 8192;
    return flags;
}

TUdfDataProject::TUdfDataProject(int32_t mediumType, const QDate &today) : TDataProject(mediumType, today) {}

uint32_t TUdfDataProject::IsoTrackFlags() const
{
    return 16;
}

TUdfIsoDataProject::TUdfIsoDataProject(int32_t mediumType, const QDate &today) : TIsoDataProject(mediumType, today) {}

uint32_t TUdfIsoDataProject::IsoTrackFlags() const
{
    return 24;
}

TProjectWrapper::~TProjectWrapper()
{
    // Close clears the program-wide references only when they point at this wrapper's project.
    Close();
}

void TProjectWrapper::MakeCurrent(std::unique_ptr<TProject> project)
{
    m_project = std::move(project);
    // SetCurrent picks the typed reference from m_projectType, so New sets that field before
    // calling here.
    SetCurrent(m_project.get(), m_projectType);
}

void TProjectWrapper::New(int32_t projectType, int32_t mediumType)
{
    Close();
    std::unique_ptr<TProject> project;
    if (projectType == ProjectTypeUdf)
        project = std::make_unique<TUdfDataProject>(mediumType);
    else if (projectType == ProjectTypeUdfIso)
        project = std::make_unique<TUdfIsoDataProject>(mediumType);
    else
        project = std::make_unique<TIsoDataProject>(mediumType);
    project->SetSaved(false);
    m_projectType = projectType == ProjectTypeUdf || projectType == ProjectTypeUdfIso ? projectType : ProjectTypeIso;
    m_hasFile = false;
    MakeCurrent(std::move(project));
}

void TProjectWrapper::Close()
{
    // References to another wrapper's project are left alone. They are cleared before the reset so
    // that they never point at a freed project.
    if (g_current.Project == m_project.get())
        SetCurrent(nullptr, -1);
    m_project.reset();
}

bool TProjectWrapper::Saved() const
{
    // Returns false when no project is current.
    return m_project && m_project->Saved();
}

bool TProjectWrapper::Save(QString *errorMessage)
{
    // Uses SaveAs with the remembered file name, so SaveAs's rules on failure hold here too.
    return SaveAs(m_fileName, errorMessage);
}

TProject *CurrentProject()
{
    return g_current.Project;
}

TDataProject *CurrentDataProject()
{
    return g_current.Data;
}

TIsoDataProject *CurrentIsoDataProject()
{
    return g_current.Iso;
}

TUdfDataProject *CurrentUdfDataProject()
{
    return g_current.Udf;
}

TUdfIsoDataProject *CurrentUdfIsoDataProject()
{
    return g_current.UdfIso;
}

} // namespace quenda::model
