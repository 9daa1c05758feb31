// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "FileInfo.h"

#include <QDate>
#include <QDomElement>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace quenda::model {

// Project types as stored in project files.
enum ProjectTypeValue : int32_t
{
    ProjectTypeIso = 0,
    ProjectTypeUdf = 1,
    ProjectTypeUdfIso = 2,
};

enum MediumTypeValue : int32_t
{
    MediumTypeCd = 0,
    MediumTypeDvd = 1,
};

enum MultiSessionTypeValue : int32_t
{
    MultiSessionStart = 0,
    MultiSessionContinue = 1,
    MultiSessionNone = 2,
};

struct TProjectDate
{
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    static TProjectDate FromDate(const QDate &date);
    QDate ToDate() const { return QDate(Year, Month, Day); }
    bool operator==(const TProjectDate &) const = default;
};

// Everything that describes one data disc: settings and the compilation tree.
class TProject
{
public:
    virtual ~TProject();
    TProject(const TProject &) = delete;
    TProject &operator=(const TProject &) = delete;

    bool BNBF_CLOSE_SESSION() const { return m_closeSession; }
    void SetBNBF_CLOSE_SESSION(bool value) { m_closeSession = value; }
    bool BNBF_VERIFY() const { return m_verify; }
    void SetBNBF_VERIFY(bool value) { m_verify = value; }
    bool BNBF_SIMULATE() const { return m_simulate; }
    void SetBNBF_SIMULATE(bool value) { m_simulate = value; }
    bool BNBF_WRITE() const { return m_write; }
    void SetBNBF_WRITE(bool value) { m_write = value; }
    bool BNBF_DISABLE_EJECT() const { return m_disableEject; }
    void SetBNBF_DISABLE_EJECT(bool value) { m_disableEject = value; }
    bool BNBF_DAO() const { return m_dao; }
    void SetBNBF_DAO(bool value) { m_dao = value; }
    bool BNBF_BUF_UNDERRUN_PROT() const { return m_bufUnderrunProt; }
    void SetBNBF_BUF_UNDERRUN_PROT(bool value) { m_bufUnderrunProt = value; }

    int32_t NumberOfCopies() const { return m_numberOfCopies; }
    void SetNumberOfCopies(int32_t value) { m_numberOfCopies = value; }
    int32_t Speed() const { return m_speed; }
    void SetSpeed(int32_t value) { m_speed = value; }
    int32_t MediumType() const { return m_mediumType; }
    void SetMediumType(int32_t value) { m_mediumType = value; }
    int32_t ProjectBurnCounter() const { return m_projectBurnCounter; }
    void SetProjectBurnCounter(int32_t value) { m_projectBurnCounter = value; }

    int32_t TitleDateType() const { return m_titleDateType; }
    void SetTitleDateType(int32_t value) { m_titleDateType = value; }
    int32_t TitleDateFormat() const { return m_titleDateFormat; }
    void SetTitleDateFormat(int32_t value) { m_titleDateFormat = value; }
    uint16_t TitleDateYear() const { return m_titleDate.Year; }
    void SetTitleDateYear(uint16_t value) { m_titleDate.Year = value; }
    uint16_t TitleDateMonth() const { return m_titleDate.Month; }
    void SetTitleDateMonth(uint16_t value) { m_titleDate.Month = value; }
    uint16_t TitleDateDay() const { return m_titleDate.Day; }
    void SetTitleDateDay(uint16_t value) { m_titleDate.Day = value; }
    TProjectDate CreationDate() const { return m_creationDate; }

    QString DiskName() const { return m_diskName; }
    void SetDiskName(const QString &value) { m_diskName = value; }
    QString DeviceName() const { return m_deviceName; }
    uint16_t TitleCounterValue() const { return m_titleCounterValue; }
    uint16_t TitleCounterStart() const { return m_titleCounterStart; }
    void SetTitleCounterStart(uint16_t value) { m_titleCounterStart = value; }
    uint16_t TitleCounterIncrement() const { return m_titleCounterIncrement; }
    void SetTitleCounterIncrement(uint16_t value) { m_titleCounterIncrement = value; }
    uint16_t TitleCounterMinLength() const { return m_titleCounterMinLength; }
    void SetTitleCounterMinLength(uint16_t value) { m_titleCounterMinLength = value; }
    bool IsTitleCounterAdded() const { return m_isTitleCounterAdded; }
    void SetIsTitleCounterAdded(bool value) { m_isTitleCounterAdded = value; }
    bool IsTitleDateAdded() const { return m_isTitleDateAdded; }
    void SetIsTitleDateAdded(bool value) { m_isTitleDateAdded = value; }
    bool MaxSpeed() const { return m_maxSpeed; }
    bool Saved() const { return m_saved; }
    void SetSaved(bool value) { m_saved = value; }
    QString ImportedSessionStamp() const { return m_importedSessionStamp; }
    void SetImportedSessionStamp(const QString &value) { m_importedSessionStamp = value; }

    TFileInfo &ProjectTree() const { return *m_projectTree; }

    // Flags word of the library's burn call; the Disk-at-Once flag is the burn job's.
    uint32_t BurnFlags() const;
    // "_" and the date, or "_" and the counter. today is the date a type-0 title carries.
    QString TitleDatePart(const QDate &today = QDate::currentDate()) const;
    QString TitleCounterPart() const;

    // Appends this project's settings below root, with an empty "ProjectTree" element into which
    // the project file writer streams the tree.
    virtual void WriteXml(QDomElement &root) const;

protected:
    TProject(int32_t mediumType, const QDate &today);
    // Reads this class's part of a project file; raises platform::XmlError.
    explicit TProject(const QDomElement &root);

    // The title group: set by the data project's constructor, read and written by it.
    int32_t m_titleDateType = 0;
    int32_t m_titleDateFormat = 0;
    TProjectDate m_titleDate;
    QString m_diskName;
    uint16_t m_titleCounterValue = 0;
    uint16_t m_titleCounterStart = 0;
    uint16_t m_titleCounterIncrement = 0;
    uint16_t m_titleCounterMinLength = 0;
    bool m_isTitleCounterAdded = false;
    bool m_isTitleDateAdded = false;

private:
    bool m_closeSession = true;
    bool m_verify = false;
    bool m_simulate = false;
    bool m_write = true;
    bool m_disableEject = false;
    bool m_dao = false;
    bool m_bufUnderrunProt = true;
    int32_t m_numberOfCopies = 1;
    int32_t m_speed = 0;
    int32_t m_mediumType = MediumTypeCd;
    int32_t m_projectBurnCounter = 0;
    TProjectDate m_creationDate;
    QString m_deviceName;
    bool m_maxSpeed = true;
    bool m_saved = false;
    QString m_importedSessionStamp;
    // Owned: the compilation lives and dies with its project.
    std::unique_ptr<TFileInfo> m_projectTree;

    // Streams the tree in beside the settings and hands it over here.
    friend std::unique_ptr<TProject> ReadProjectFile(const QString &, int32_t *, const std::atomic_bool *);
};

class TDataProject : public TProject
{
public:
    int32_t MultiSessionType() const { return m_multiSessionType; }
    void SetMultiSessionType(int32_t value) { m_multiSessionType = value; }
    // Flags word of the library's ISO track creation.
    virtual uint32_t IsoTrackFlags() const = 0;
    void WriteXml(QDomElement &root) const override;

protected:
    TDataProject(int32_t mediumType, const QDate &today);
    explicit TDataProject(const QDomElement &root);

private:
    int32_t m_multiSessionType = MultiSessionStart;
};

class TIsoDataProject : public TDataProject
{
public:
    explicit TIsoDataProject(int32_t mediumType, const QDate &today = QDate::currentDate());
    explicit TIsoDataProject(const QDomElement &root);

    bool BNCITEF_USE_MODE2() const { return m_useMode2; }
    void SetBNCITEF_USE_MODE2(bool value) { m_useMode2 = value; }
    bool BNCITEF_USE_JOLIET() const { return m_useJoliet; }
    void SetBNCITEF_USE_JOLIET(bool value) { m_useJoliet = value; }
    bool BNCITEF_RELAX_JOLIET() const { return m_relaxJoliet; }
    void SetBNCITEF_RELAX_JOLIET(bool value) { m_relaxJoliet = value; }

    uint32_t IsoTrackFlags() const override;
    void WriteXml(QDomElement &root) const override;

private:
    bool m_useMode2 = false;
    bool m_useJoliet = true;
    bool m_relaxJoliet = false;
};

class TUdfDataProject : public TDataProject
{
public:
    explicit TUdfDataProject(int32_t mediumType, const QDate &today = QDate::currentDate());
    explicit TUdfDataProject(const QDomElement &root);
    uint32_t IsoTrackFlags() const override;
};

// Keeps the ISO options, which do not enter its flags word.
class TUdfIsoDataProject : public TIsoDataProject
{
public:
    explicit TUdfIsoDataProject(int32_t mediumType, const QDate &today = QDate::currentDate());
    explicit TUdfIsoDataProject(const QDomElement &root);
    uint32_t IsoTrackFlags() const override;
};

// A project read from its file, not yet current.
struct TLoadedProject
{
    std::unique_ptr<TProject> project;
    int32_t projectType = ProjectTypeIso;
    QString fileName;
};

// Owns the one current project and its file name.
class TProjectWrapper
{
public:
    TProjectWrapper() = default;
    ~TProjectWrapper();
    TProjectWrapper(const TProjectWrapper &) = delete;
    TProjectWrapper &operator=(const TProjectWrapper &) = delete;

    // Frees a project still current, then creates the new one unsaved and without a file.
    void New(int32_t projectType, int32_t mediumType);
    // Reads a project file without touching the current project; safe on a worker thread. On
    // failure errorMessage gets a German text naming the file, the line and the reason; when stop
    // was raised it returns nothing and leaves errorMessage empty.
    static std::optional<TLoadedProject> Read(const QString &fileName, QString *errorMessage,
                                              const std::atomic_bool *stop = nullptr);
    // Main thread: frees a project still current and makes the loaded one current, saved, with its
    // file.
    void Adopt(TLoadedProject loaded);
    // Frees a project still current, then Read and Adopt. On failure (or stop) no project is
    // current and the wrapper's fields keep their values. Touches no widget.
    bool Open(const QString &fileName, QString *errorMessage = nullptr, const std::atomic_bool *stop = nullptr);
    // Writes atomically; on failure the old file, HasFile, FileName and Saved stay as they were.
    bool SaveAs(const QString &fileName, QString *errorMessage = nullptr);
    bool Save(QString *errorMessage = nullptr);
    // HasFile and FileName keep their values until the next New or Open.
    void Close();

    bool HasFile() const { return m_hasFile; }
    QString FileName() const { return m_fileName; }
    int32_t ProjectType() const { return m_projectType; }
    // False when no project is current.
    bool Saved() const;
    TProject *Project() const { return m_project.get(); }

private:
    void MakeCurrent(std::unique_ptr<TProject> project);

    int32_t m_projectType = ProjectTypeIso;
    bool m_hasFile = false;
    QString m_fileName;
    // Owned; the program-wide references below point at it.
    std::unique_ptr<TProject> m_project;
};

// The program-wide current project, typed as a project, a data project and its concrete kind
// (the references of the other kinds are null). Set and cleared together by the wrapper.
TProject *CurrentProject();
TDataProject *CurrentDataProject();
TIsoDataProject *CurrentIsoDataProject();
TUdfDataProject *CurrentUdfDataProject();
TUdfIsoDataProject *CurrentUdfIsoDataProject();

} // namespace quenda::model
