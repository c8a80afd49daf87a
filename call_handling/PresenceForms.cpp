#include "call_handling/PresenceForms.h"

#include "core/ServiceRegistry.h"

#include <algorithm>
#include <vector>

namespace {

// Main thread only, as the refreshes are.
std::vector<IPresenceForms*>& PresenceFormsFollowers() {
    static std::vector<IPresenceForms*> followers;
    return followers;
}

} // namespace

void GP_RefreshPresenceForms(const QString& contactRef, int32_t driverType) {
    if (IPresenceForms* forms = GP_FindService<IPresenceForms>())
        forms->UpdatePresenceStatus(contactRef, driverType);
    // A follower may go while another refreshes: the list is walked as it stands at each step.
    std::vector<IPresenceForms*>& followers = PresenceFormsFollowers();
    for (size_t i = 0; i < followers.size(); ++i)
        followers[i]->UpdatePresenceStatus(contactRef, driverType);
}

void GP_AddPresenceFormsFollower(IPresenceForms* follower) {
    std::vector<IPresenceForms*>& followers = PresenceFormsFollowers();
    if (std::find(followers.begin(), followers.end(), follower) == followers.end())
        followers.push_back(follower);
}

void GP_RemovePresenceFormsFollower(IPresenceForms* follower) {
    std::vector<IPresenceForms*>& followers = PresenceFormsFollowers();
    followers.erase(std::remove(followers.begin(), followers.end(), follower), followers.end());
}
