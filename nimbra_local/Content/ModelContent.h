#pragma once
// What a model holds beside its records: its repository (branches are its proposals) and its
// texture objects. The store keeps the records; a ModelContent keeps the bytes. Creation is called
// inside the store transaction that adds the records, so a throw undoes it: a model whose
// repository cannot be made is not created. Deletions are called once the records are gone for
// good: a failure leaves unreachable bytes behind, never a record without its bytes.
//
// RecordOnlyContent keeps no bytes: models are records with the sizes that clients report. A
// content with git repositories replaces it where the service context is built (main.cpp).
// Called from the server's worker threads, several at once.

#include "nimbra_local/Store/StoreRecords.h"

#include <string>

namespace nimbra {

class ModelContent
{
public:
    virtual ~ModelContent();
    // The model was created: make its empty repository.
    virtual void ModelCreated(const std::string& accountId, const ModelRecord& model) = 0;
    // The model's records are deleted: remove its repository and objects.
    virtual void ModelDeleted(const std::string& accountId, const ModelRecord& model) = 0;
    // The proposal's record is deleted: remove its branch.
    virtual void ProposalDeleted(const std::string& accountId, const ModelRecord& model,
                                 const std::string& proposal) = 0;
    // Bytes the model holds now (repository and objects).
    virtual int64_t MeasureModel(const std::string& accountId, const ModelRecord& model) = 0;
};

class RecordOnlyContent : public ModelContent
{
public:
    void ModelCreated(const std::string&, const ModelRecord&) override {}
    void ModelDeleted(const std::string&, const ModelRecord&) override {}
    void ProposalDeleted(const std::string&, const ModelRecord&, const std::string&) override {}
    // The size last recorded.
    int64_t MeasureModel(const std::string&, const ModelRecord& model) override { return model.diskUsage; }
};

} // namespace nimbra
