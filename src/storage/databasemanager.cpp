/*
 * Forwards each request for the library's data to the LibraryDatabase method of the same name,
 * through `run`, which hands it to the actor's thread. Parameters are taken by value and moved on,
 * so a request owns its data and does not depend on the caller's variables while it waits. Results
 * come back as the database method returns them; nothing is checked or translated here. A new
 * operation needs a LibraryDatabase method that is not overloaded, as `run` deduces its type from
 * the bare member pointer.
 */
#include "storage/databasemanager.h"

namespace tarvel {

// Built on the first call; C++ makes that initialisation thread-safe, so callers on several
// threads get the same instance.
DatabaseManager &DatabaseManager::shared() {
    static DatabaseManager instance;
    return instance;
}

// Requests run one at a time, so an operation that needs the open library has to be issued after
// this one.
QCoro::Task<VoidResult> DatabaseManager::openDatabase(QUrl url) {
    return run(&LibraryDatabase::openDatabase, std::move(url));
}

QCoro::Task<VoidResult> DatabaseManager::closeDatabase() {
    return run(&LibraryDatabase::closeDatabase);
}

// The answer holds for the moment the request runs; an open or close queued behind it can change
// it before the caller resumes.
QCoro::Task<std::optional<QUrl>> DatabaseManager::currentDatabaseURL() {
    return run(&LibraryDatabase::currentDatabaseURL);
}

QCoro::Task<VoidResult> DatabaseManager::insertAsset(Asset asset) {
    return run(&LibraryDatabase::insertAsset, std::move(asset));
}

// The capture ID is passed on even when it is none, because a call through a member pointer cannot
// use default arguments.
QCoro::Task<VoidResult> DatabaseManager::insertAssetInto(QUrl databaseURL, Asset asset,
                                                         std::optional<QString> captureID) {
    return run(&LibraryDatabase::insertAssetInto, std::move(databaseURL), std::move(asset), std::move(captureID));
}

QCoro::Task<VoidResult> DatabaseManager::updateAsset(Asset asset) {
    return run(&LibraryDatabase::updateAsset, std::move(asset));
}

// The whole list travels as one request. Calling `updateAsset` in a loop would instead let other
// operations run between two assets.
QCoro::Task<VoidResult> DatabaseManager::updateAssets(QList<Asset> assets) {
    return run(&LibraryDatabase::updateAssets, std::move(assets));
}

// The URL is part of the request, as earlier requests in the queue may open or close a library
// before this one runs.
QCoro::Task<VoidResult> DatabaseManager::renameAssetInto(QUrl databaseURL, Asset asset, QString formerFilePath) {
    return run(&LibraryDatabase::renameAssetInto, std::move(databaseURL), std::move(asset), std::move(formerFilePath));
}

QCoro::Task<VoidResult> DatabaseManager::updateAssetInto(QUrl databaseURL, Asset asset) {
    return run(&LibraryDatabase::updateAssetInto, std::move(databaseURL), std::move(asset));
}

QCoro::Task<VoidResult> DatabaseManager::forgetMovedAssetFile(QUrl databaseURL, Uuid assetID, QString filePath) {
    return run(&LibraryDatabase::forgetMovedAssetFile, std::move(databaseURL), assetID, std::move(filePath));
}

QCoro::Task<VoidResult> DatabaseManager::deleteAssetsFrom(QUrl databaseURL, QList<Uuid> ids) {
    return run(&LibraryDatabase::deleteAssetsFrom, std::move(databaseURL), std::move(ids));
}

QCoro::Task<VoidResult> DatabaseManager::noteImportedAssetFiles(QUrl databaseURL, Uuid assetID, QString filePath) {
    return run(&LibraryDatabase::noteImportedAssetFiles, std::move(databaseURL), assetID, std::move(filePath));
}

QCoro::Task<VoidResult> DatabaseManager::forgetAssetFiles(QList<Uuid> assetIDs) {
    return run(&LibraryDatabase::forgetAssetFiles, std::move(assetIDs));
}

QCoro::Task<VoidResult> DatabaseManager::forgetNotes(QStringList storedIDs) {
    return run(&LibraryDatabase::forgetNotes, std::move(storedIDs));
}

// Returns a plain value and not a Result, so the caller gets no error from this call.
QCoro::Task<AssetFilesAtOpen> DatabaseManager::takeUnclaimedAssetFiles() {
    return run(&LibraryDatabase::takeUnclaimedAssetFiles);
}

QCoro::Task<Result<QList<Uuid>>> DatabaseManager::assetsOfCapture(QString captureID) {
    return run(&LibraryDatabase::assetsOfCapture, std::move(captureID));
}

QCoro::Task<VoidResult> DatabaseManager::updateFileHashes(QList<std::pair<Uuid, QString>> hashes) {
    return run(&LibraryDatabase::updateFileHashes, std::move(hashes));
}

QCoro::Task<VoidResult> DatabaseManager::updateEmbedding(Uuid id, QByteArray embedding) {
    return run(&LibraryDatabase::updateEmbedding, id, std::move(embedding));
}

QCoro::Task<VoidResult> DatabaseManager::clearEmbeddings(QList<Uuid> ids) {
    return run(&LibraryDatabase::clearEmbeddings, std::move(ids));
}

QCoro::Task<VoidResult> DatabaseManager::insertFolder(Folder folder) {
    return run(&LibraryDatabase::insertFolder, std::move(folder));
}

QCoro::Task<VoidResult> DatabaseManager::updateFolder(Folder folder) {
    return run(&LibraryDatabase::updateFolder, std::move(folder));
}

QCoro::Task<VoidResult> DatabaseManager::deleteFolder(Uuid id) {
    return run(&LibraryDatabase::deleteFolder, id);
}

QCoro::Task<VoidResult> DatabaseManager::insertTag(Tag tag) {
    return run(&LibraryDatabase::insertTag, std::move(tag));
}

QCoro::Task<VoidResult> DatabaseManager::updateTag(Tag tag) {
    return run(&LibraryDatabase::updateTag, std::move(tag));
}

QCoro::Task<VoidResult> DatabaseManager::deleteTag(Uuid id) {
    return run(&LibraryDatabase::deleteTag, id);
}

// Takes a list even for a single collection, which then goes in as a list of one.
QCoro::Task<VoidResult> DatabaseManager::insertSmartCollections(QList<SmartCollection> collections) {
    return run(&LibraryDatabase::insertSmartCollections, std::move(collections));
}

QCoro::Task<VoidResult> DatabaseManager::updateSmartCollection(SmartCollection collection) {
    return run(&LibraryDatabase::updateSmartCollection, std::move(collection));
}

QCoro::Task<VoidResult> DatabaseManager::deleteSmartCollection(Uuid id) {
    return run(&LibraryDatabase::deleteSmartCollection, id);
}

// Rows that could not be read are asked for separately with `takeUnreadableAssetRows`. These are
// two requests, so another operation can run between them unless the caller prevents it.
QCoro::Task<Result<AssetList>> DatabaseManager::fetchAllAssets() {
    return run(&LibraryDatabase::fetchAllAssets);
}

QCoro::Task<QStringList> DatabaseManager::takeUnreadableAssetRows() {
    return run(&LibraryDatabase::takeUnreadableAssetRows);
}

QCoro::Task<Result<QList<Folder>>> DatabaseManager::fetchAllFolders() {
    return run(&LibraryDatabase::fetchAllFolders);
}

QCoro::Task<Result<QList<Tag>>> DatabaseManager::fetchAllTags() {
    return run(&LibraryDatabase::fetchAllTags);
}

QCoro::Task<Result<QList<SmartCollection>>> DatabaseManager::fetchAllSmartCollections() {
    return run(&LibraryDatabase::fetchAllSmartCollections);
}

// Each embedding comes paired with its asset's ID, so the caller need not rely on the order of the
// list.
QCoro::Task<Result<QList<std::pair<Uuid, QByteArray>>>> DatabaseManager::fetchEmbeddings() {
    return run(&LibraryDatabase::fetchEmbeddings);
}

} // namespace tarvel
